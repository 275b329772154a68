#pragma once
// Layout documents that hold only what they change of another one.
//
// A document whose root element is `inherited` is the child of a parent
// document: its `<inherited Name="X" …>` elements change the parent's object
// X (their attributes replace the parent's, their own elements are merged
// into X the same way), any other object element is added to the object it
// is written in, after the parent's own, in the order the child stores them.
// Datasets and variables merge by name; the root's attributes (the script
// among them) replace the parent's. A parent may itself be inherited.
// The result is a whole document (root `TfrxReport`) for ReadLayoutXml.
//
//   std::vector<std::string> warnings;
//   std::string whole = report::LoadLayoutFile("child.fr3", {}, warnings);  // parent found beside it
//   r.LoadFromXml(whole);
//
// Documents that are not inherited come back unchanged. A document that
// names no parent, and is given none, is refused by ReadLayoutXml as before.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// A document and how errors name it (its file).
struct LayoutDocument {
    std::string text;
    std::string name;
};

// Finds the parent of `child`: `parentName` is the root's ParentReport
// attribute as written (empty when the document names none). The returned
// document's `name` identifies it for the cycle check, so two ways to the
// same parent must give the same name. Throws LayoutException when there
// is none.
using ParentFinder = std::function<LayoutDocument(const LayoutDocument& child, const std::string& parentName)>;

// True when the document's root element is `inherited`.
bool IsInheritedLayout(std::string_view text);

// The child merged over its parent (a whole document, not inherited).
// `warnings` gets the child's changes to objects the parent does not have,
// which are left out.
std::string MergeInheritedLayout(std::string_view parent, std::string_view child, std::vector<std::string>& warnings);

// Follows the chain of parents from `document` and merges it from the top.
// A document found twice on the way is a cycle: LayoutException naming the
// chain.
std::string ResolveInheritedLayout(const LayoutDocument& document, const ParentFinder& findParent,
                                   std::vector<std::string>& warnings);

// A layout file, whole: an inherited one merged over its parent, the file
// its ParentReport names (by file name, whatever folder it was written
// with) in the same folder, or `explicitParent` for the first parent when
// not empty. Throws LayoutException for a file that cannot be read.
std::string LoadLayoutFile(const std::filesystem::path& file, const std::filesystem::path& explicitParent,
                           std::vector<std::string>& warnings);

}  // namespace report
