#pragma once
// A one-sheet XLSX workbook: text cells, bold header formats with a
// horizontal alignment, saved to a file.
#include <memory>
#include <string>

#include "platform/base/Exception.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace sheet {

CORVEXA_DECLARE_EXCEPTION(EWorkbookError, corvexa::Exception);

enum class HorizontalAlignment { Left, Right, Center };

struct WorkbookOptions {
    // Rows go to a temporary file as they are written, so memory stays flat
    // whatever the number of rows; rows must then be written in order.
    bool constantMemory = false;
    std::string temporaryFolder;   // "" : the system's
};

class XlsxWorkbook {
public:
    // The file is written when Save() is called.
    explicit XlsxWorkbook(const std::string& fileName, const WorkbookOptions& options = {});
    ~XlsxWorkbook();
    XlsxWorkbook(const XlsxWorkbook&) = delete;
    XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

    // Rows and columns count from 0.
    void WriteText(int row, int column, const std::string& utf8);
    void WriteHeader(int row, int column, const std::string& utf8, HorizontalAlignment alignment);
    // Writes the file; the workbook cannot be changed afterwards.
    void Save();

private:
    lxw_format* HeaderFormat(HorizontalAlignment alignment);

    std::string fileName_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* headerFormats_[3] = {nullptr, nullptr, nullptr};
};

}  // namespace sheet
