/*
 * Turns a layout document that records only its differences from another into a whole one. Loading
 * a path reads the file, follows ParentReport from child to parent until a document with a
 * different root turns up, then merges back down that chain, the text of one merge serving as the
 * parent of the next. A merge edits the parent's tree in place and saves it, while the child's
 * tree is only read. Problems that still leave a usable result go to the caller's warnings; the
 * others throw LayoutException.
 */
#include "platform/report/LayoutInheritance.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/report/Errors.h"
#include "platform/report/Layout.h"
#include "platform/report/LayoutXml.h"

namespace report {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInherited = "inherited";
// Deeper chains than this are not written by hand; past it a chain is taken
// for a loop the names did not show.
constexpr std::size_t kMaxChain = 32;

// Parsed as the reader parses documents, so that the merged text reads the same.
constexpr unsigned kParseOptions = pugi::parse_default & ~pugi::parse_wnorm_attribute;

void Parse(pugi::xml_document& doc, std::string_view text, std::string_view name) {
    if (text.size() > kMaxLayoutBytes)
        throw LayoutException("Layout document " + std::string(name) + " is too large: " + std::to_string(text.size()) +
                              " bytes (the limit is " + std::to_string(kMaxLayoutBytes) + ")");
    const pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
    if (result) return;
    // A negative offset would become a huge unsigned number; the clamp keeps the column within the
    // text.
    const std::size_t offset = std::min(static_cast<std::size_t>(result.offset), text.size());
    const std::string_view before = text.substr(0, offset);
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    const std::size_t lineStart = before.rfind('\n');
    const std::size_t column = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    throw LayoutException("Layout document " + std::string(name) + " is not valid XML: " + result.description() +
                          " at line " + std::to_string(line) + ", column " + std::to_string(column));
}

bool IsElement(pugi::xml_node node, const char* name) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// Looks at direct children and returns the first match, ignoring ASCII case. An empty node means
// none, which MergeObject takes as the cue to search the whole parent document.
pugi::xml_node ChildNamed(pugi::xml_node owner, std::string_view objectName) {
    for (pugi::xml_node c : owner.children())
        if (c.type() == pugi::node_element && NamesEqual(c.attribute("Name").value(), objectName)) return c;
    return {};
}

// An attribute that target has gets the new value in its old place, one it lacks is appended, and
// one that from does not mention stays. Left=10 Top=5 changed by Left=20 gives Left=20 Top=5.
void SetAttributes(pugi::xml_node target, pugi::xml_node from, std::initializer_list<const char*> skipped) {
    for (pugi::xml_attribute a : from.attributes()) {
        if (std::any_of(skipped.begin(), skipped.end(), [&](const char* s) { return std::strcmp(a.name(), s) == 0; }))
            continue;
        pugi::xml_attribute own = target.attribute(a.name());
        if (!own) own = target.append_attribute(a.name());
        own.set_value(a.value());
    }
}

// The items of a Datasets or Variables list, merged by their key attribute:
// the child's item replaces the parent's of the same key, others are added.
void MergeItems(pugi::xml_node target, pugi::xml_node from, const char* key) {
    for (pugi::xml_node item : from.children()) {
        if (item.type() != pugi::node_element) continue;
        pugi::xml_node same;
        for (pugi::xml_node own : target.children(item.name()))
            if (NamesEqual(own.attribute(key).value(), item.attribute(key).value())) same = own;
        if (!same) {
            target.append_copy(item);
            continue;
        }
        while (same.first_attribute()) same.remove_attribute(same.first_attribute());
        // With the old attributes removed this is a replacement, not an overlay: if the parent's
        // item had a Value and the child's has none, no Value is left.
        SetAttributes(same, item, {});
    }
}

// Applies one child's changes to the parent's tree. Merge and MergeObject call each other, going
// one level deeper each time. Both references must outlive the object.
class Merger {
public:
    Merger(pugi::xml_document& parent, std::vector<std::string>& warnings) : parent_(parent), warnings_(warnings) {}

    // `changes` (the child's root or one of its `inherited` elements) applied to `target`.
    void Merge(pugi::xml_node target, pugi::xml_node changes) {
        // The loop walks the child's tree while the edits go to the parent's, so appending to
        // target cannot disturb it.
        for (pugi::xml_node c : changes.children()) {
            if (c.type() != pugi::node_element) continue;
            if (IsElement(c, kInherited)) {
                MergeObject(target, c);
            } else if (IsElement(c, "Datasets") || IsElement(c, "Variables")) {
                pugi::xml_node list = target.child(c.name());
                if (!list) list = target.append_child(c.name());
                MergeItems(list, c, IsElement(c, "Datasets") ? "DataSet" : "Name");
            } else {
                // append_copy makes a deep copy inside the parent's tree; stray changes are
                // removed from that copy, not from the child.
                DropStrayChanges(target.append_copy(c));
            }
        }
    }

private:
    void MergeObject(pugi::xml_node owner, pugi::xml_node changes) {
        const char* name = changes.attribute("Name").value();
        pugi::xml_node object = ChildNamed(owner, name);
        if (!object) {
            // Moved to another owner in the child: found anywhere in the parent.
            object = parent_.find_node([&](pugi::xml_node n) {
                // The root is excluded because it cannot be moved below one of its own
                // descendants.
                return n.type() == pugi::node_element && n != parent_.document_element() &&
                       NamesEqual(n.attribute("Name").value(), name);
            });
            // The object moves with its attributes and children. Where the move is impossible,
            // such as into the object's own descendant, the result is an empty node and the change
            // ends in the warning below.
            if (object) object = owner.append_move(object);
        }
        if (!object) {
            warnings_.push_back("Inherited object \"" + std::string(name) +
                                "\" is not in the parent document; what the child changes of it is left out");
            return;
        }
        // Name only served to find the object. Skipping it keeps the parent's spelling, which may
        // differ in case.
        SetAttributes(object, changes, {"Name"});
        Merge(object, changes);
    }

    // An added object holds objects of its own, never changes to the parent's.
    void DropStrayChanges(pugi::xml_node added) {
        // Collected first and removed after the walk, because removing a node destroys it while
        // the loop still needs its next sibling.
        std::vector<pugi::xml_node> stray;
        for (pugi::xml_node n = added.first_child(); n; n = n.next_sibling()) {
            if (IsElement(n, kInherited)) stray.push_back(n);
            else DropStrayChanges(n);
        }
        for (pugi::xml_node n : stray) {
            warnings_.push_back("Inherited object \"" + std::string(n.attribute("Name").value()) + "\" inside the new object \"" +
                                added.attribute("Name").value() + "\" is not in the parent document; left out");
            added.remove_child(n);
        }
    }

    pugi::xml_document& parent_;
    std::vector<std::string>& warnings_;
};

struct StringWriter final : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// The value is copied into the returned string before doc, which owns the characters, is
// destroyed. A missing attribute gives an empty string.
std::string ParentNameOf(std::string_view text, std::string_view name) {
    pugi::xml_document doc;
    Parse(doc, text, name);
    return doc.document_element().attribute("ParentReport").value();
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw LayoutException("Cannot read the layout document " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The identity of a file for the cycle check.
std::string FileName(const fs::path& path) {
    std::error_code error;
    // Resolves links and dots, and accepts a path whose tail does not exist, so different
    // spellings of one file share a name. On an error the path serves as given.
    const fs::path canonical = fs::weakly_canonical(path, error);
    return error ? path.string() : canonical.string();
}

}  // namespace

bool IsInheritedLayout(std::string_view text) {
    pugi::xml_document doc;
    // Only the root's name matters: a document that does not parse is the reader's to refuse.
    if (!doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8)) return false;
    return IsElement(doc.document_element(), kInherited);
}

std::string MergeInheritedLayout(std::string_view parentText, std::string_view childText,
                                 std::vector<std::string>& warnings) {
    pugi::xml_document parent, child;
    Parse(parent, parentText, "(parent)");
    Parse(child, childText, "(child)");
    pugi::xml_node root = parent.document_element();
    if (IsElement(root, kInherited))
        throw LayoutException("The parent layout document is itself inherited; merge its own parent first");
    const pugi::xml_node changes = child.document_element();
    // ParentReport stays out, or the merged document would still name a parent.
    SetAttributes(root, changes, {"ParentReport"});
    Merger(parent, warnings).Merge(root, changes);
    StringWriter out;
    parent.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    // out.out is a member, so without the move it would be copied.
    return std::move(out.out);
}

std::string ResolveInheritedLayout(const LayoutDocument& document, const ParentFinder& findParent,
                                   std::vector<std::string>& warnings) {
    if (!IsInheritedLayout(document.text)) return document.text;
    // chain[0] is the document asked for; each later entry is the parent of the one before it.
    std::vector<LayoutDocument> chain{document};
    while (IsInheritedLayout(chain.back().text)) {
        LayoutDocument parent = findParent(chain.back(), ParentNameOf(chain.back().text, chain.back().name));
        // Names are compared exactly, so the first document's name must be formed the way
        // findParent forms its own. LoadLayoutFile puts both through FileName.
        const bool seen = std::any_of(chain.begin(), chain.end(), [&](const LayoutDocument& d) { return d.name == parent.name; });
        // The chain may hold 32 documents, the first included; a parent found for the 32nd is
        // refused.
        if (seen || chain.size() >= kMaxChain) {
            std::string names;
            for (const LayoutDocument& d : chain) names += d.name + " -> ";
            throw LayoutException("Layout documents inherit from one another in a cycle: " + names + parent.name);
        }
        chain.push_back(std::move(parent));
    }
    std::string merged = chain.back().text;
    // With three documents i is 1, then 0: the middle one is merged into the topmost, then the
    // requested one into that result.
    for (std::size_t i = chain.size() - 1; i-- > 0;) merged = MergeInheritedLayout(merged, chain[i].text, warnings);
    return merged;
}

std::string LoadLayoutFile(const fs::path& file, const fs::path& explicitParent, std::vector<std::string>& warnings) {
    const LayoutDocument document{ReadFile(file), FileName(file)};
    // The captured references hold because the finder runs before this function returns.
    // child.name doubles as a path here, so the parent of an explicit parent is looked for beside
    // that parent.
    const ParentFinder beside = [&](const LayoutDocument& child, const std::string& parentName) {
        if (child.name == document.name && !explicitParent.empty())
            return LayoutDocument{ReadFile(explicitParent), FileName(explicitParent)};
        if (parentName.empty())
            throw LayoutException("Layout document " + child.name +
                                  " is inherited from the parent document \"(not named)\" and holds only what it "
                                  "changes; it cannot be rendered without that document");
        // Documents keep the path the designer saved them from, often
        // another machine's: only the file name counts, looked up here.
        const std::size_t slash = parentName.find_last_of("/\\");
        // Both separators count on any platform: C:\Forms\base.fr3 gives base.fr3. A name that
        // ends in a separator gives an empty leaf and is refused below.
        const std::string leaf = slash == std::string::npos ? parentName : parentName.substr(slash + 1);
        const fs::path path = fs::path(child.name).parent_path() / leaf;
        if (leaf.empty() || leaf == "." || leaf == ".." || !fs::is_regular_file(path))
            throw LayoutException("Layout document " + child.name + " is inherited from the parent document \"" +
                                  parentName + "\", which is not beside it (looked for " + path.string() + ")");
        return LayoutDocument{ReadFile(path), FileName(path)};
    };
    return ResolveInheritedLayout(document, beside, warnings);
}

}  // namespace report
