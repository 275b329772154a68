/*
 * Wraps a libxlsxwriter workbook with a single sheet and turns the library's error codes into
 * EWorkbookError. The workbook_ pointer doubles as the state: it is set from construction until
 * Save, and once null, further writes or saves throw. Closing is what produces the file and frees
 * the library's objects, so it must happen exactly once, in Save or else in the destructor.
 */
#include "platform/sheet/XlsxWorkbook.h"

#include <xlsxwriter.h>

namespace sheet {

XlsxWorkbook::XlsxWorkbook(const std::string& fileName, const WorkbookOptions& options) : fileName_(fileName) {
    lxw_workbook_options lxwOptions{};
    lxwOptions.constant_memory = options.constantMemory ? LXW_TRUE : LXW_FALSE;
    // The library takes a non-const pointer; null leaves the choice of folder to it.
    lxwOptions.tmpdir = options.temporaryFolder.empty() ? nullptr : const_cast<char*>(options.temporaryFolder.c_str());
    workbook_ = workbook_new_opt(fileName.c_str(), &lxwOptions);
    if (!workbook_) throw EWorkbookError("Cannot create the workbook " + fileName);
    sheet_ = workbook_add_worksheet(workbook_, nullptr);
    if (!sheet_) {
        // The destructor does not run when a constructor throws, so the workbook is closed here.
        workbook_close(workbook_);
        workbook_ = nullptr;
        throw EWorkbookError("Cannot add a sheet to the workbook");
    }
}

XlsxWorkbook::~XlsxWorkbook() {
    // A workbook never saved is closed all the same so that its memory goes.
    if (workbook_) workbook_close(workbook_);
}

// Creates each format on first use and keeps it for later headers. The workbook owns the formats,
// so they are not freed here.
lxw_format* XlsxWorkbook::HeaderFormat(HorizontalAlignment alignment) {
    auto& format = headerFormats_[static_cast<int>(alignment)];
    if (!format) {
        format = workbook_add_format(workbook_);
        format_set_bold(format);
        format_set_align(format, alignment == HorizontalAlignment::Right    ? LXW_ALIGN_RIGHT
                                 : alignment == HorizontalAlignment::Center ? LXW_ALIGN_CENTER
                                                                            : LXW_ALIGN_LEFT);
    }
    return format;
}

void XlsxWorkbook::WriteText(int row, int column, const std::string& utf8) {
    if (!workbook_) throw EWorkbookError("The workbook is already saved");
    lxw_error error = worksheet_write_string(sheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                             utf8.c_str(), nullptr);
    if (error != LXW_NO_ERROR) throw EWorkbookError(std::string("Cannot write a cell: ") + lxw_strerror(error));
}

void XlsxWorkbook::WriteHeader(int row, int column, const std::string& utf8, HorizontalAlignment alignment) {
    if (!workbook_) throw EWorkbookError("The workbook is already saved");
    lxw_error error = worksheet_write_string(sheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                             utf8.c_str(), HeaderFormat(alignment));
    if (error != LXW_NO_ERROR) throw EWorkbookError(std::string("Cannot write a cell: ") + lxw_strerror(error));
}

void XlsxWorkbook::Save() {
    if (!workbook_) throw EWorkbookError("The workbook is already saved");
    lxw_error error = workbook_close(workbook_);
    // workbook_close frees the workbook even when it fails; clearing the pointer before the throw
    // keeps the destructor from closing it again.
    workbook_ = nullptr;
    if (error != LXW_NO_ERROR)
        throw EWorkbookError("Cannot save the workbook " + fileName_ + ": " + lxw_strerror(error));
}

}  // namespace sheet
