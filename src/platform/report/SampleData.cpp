/*
 * Invents rows for the datasets a report layout refers to, so that the layout can be printed
 * without its real data. Collect gathers dataset names, fields, field types and master links from
 * the layout's structure and from the references found in its text, and Fill then builds one
 * in-memory table per dataset. That order matters: Fill relies on final types and on every dataset
 * being present, because it keeps pointers into the shared list dataSets_. BindTo comes last,
 * handing the tables to a report and installing a callback that gives the layout's variables their
 * values. Nothing is random, so the same layout prints the same page each time.
 */
#include "platform/report/SampleData.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/report/Report.h"

namespace report {
namespace {

// These two columns are appended to each table after the layout's own fields. The first numbers
// the rows from 1, the second holds the number of the master row a detail row belongs to; Fill
// links tables through the pair.
constexpr const char* kRowField = "SAMPLE_ROW";
constexpr const char* kMasterRowField = "SAMPLE_MASTER_ROW";
constexpr double kFirstSampleDate = 45352;  // 1 March 2024 in the format's day count

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool Contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// Words match anywhere inside the name and case is not folded here, so both the name and the words
// must already be in upper case.
bool ContainsAny(std::string_view upperName, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return Contains(upperName, w); });
}

// The document with the XML character references the attributes use
// resolved, so that expressions read as the designer shows them.
std::string DecodeReferences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.push_back(text[i]);
            continue;
        }
        std::size_t end = text.find(';', i);
        // A semicolon more than eight characters away is taken to belong to other text, and the
        // ampersand stays an ordinary character.
        if (end == std::string_view::npos || end - i > 8) {
            out.push_back('&');
            continue;
        }
        std::string_view entity = text.substr(i + 1, end - i - 1);
        char c = 0;
        if (entity == "quot" || entity == "#34") c = '"';
        else if (entity == "lt" || entity == "#60") c = '<';
        else if (entity == "gt" || entity == "#62") c = '>';
        else if (entity == "amp" || entity == "#38") c = '&';
        else if (entity == "apos" || entity == "#39") c = '\'';
        else if (entity == "#13") c = '\r';
        else if (entity == "#10") c = '\n';
        // For an unknown reference only the ampersand is written and `i` stays put, so the loop
        // copies the rest as it stands: `&#233;` comes out unchanged.
        if (c == 0) {
            out.push_back('&');
            continue;
        }
        out.push_back(c);
        // Jumps to the semicolon, which the loop's own increment then passes. The result is not
        // scanned again, so `&amp;quot;` becomes `&quot;` and not a quotation mark.
        i = end;
    }
    return out;
}

// Bytes from 0x80 up count as part of a name, which keeps accented letters whole. The cast is
// needed because isalnum is undefined for negative values.
bool IsNameByte(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

// One mention of a field. With both flags false the mention proves only that the field exists;
// with both true, Collect lets the number win.
struct FieldReference {
    std::string dataSet;
    std::string field;
    bool number = false;   // summed, averaged or formatted as a number
    bool date = false;     // formatted as a date
};

// Every DS."FIELD" in `text`. A dataset name with blanks counts only inside
// brackets (`[SQL Mestre."NUMERO"]`, `<SQL Mestre."NUMERO">`), as the
// designer writes it; elsewhere the last word before the dot is the name.
std::vector<FieldReference> FindReferences(std::string_view text) {
    std::vector<FieldReference> refs;
    for (std::size_t dot = text.find(".\""); dot != std::string_view::npos; dot = text.find(".\"", dot + 2)) {
        // Walks back over name characters and blanks together, then drops the leading blanks, so
        // `start` is where the longest possible name begins and the character before it tells
        // whether a bracket opens there.
        std::size_t start = dot;
        while (start > 0 && (IsNameByte(text[start - 1]) || text[start - 1] == ' ')) --start;
        while (start < dot && text[start] == ' ') ++start;
        if (start == dot) continue;
        std::string_view name = text.substr(start, dot - start);
        bool bracketed = start > 0 && (text[start - 1] == '[' || text[start - 1] == '<');
        if (!bracketed) {
            // Outside brackets the words before the name were picked up too: `if DS."F"` gives "if
            // DS", which is cut to "DS".
            std::size_t blank = name.rfind(' ');
            if (blank != std::string_view::npos) name = name.substr(blank + 1);
        }
        // The name is empty here when a blank stood right before the dot, since the cut above then
        // leaves nothing.
        if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        std::size_t fieldEnd = text.find('"', dot + 2);
        // No quotation mark is left in the text, so no later reference can exist either and the
        // search can end.
        if (fieldEnd == std::string_view::npos) break;
        std::string_view field = text.substr(dot + 2, fieldEnd - dot - 2);
        // A line break or bracket inside the name means the closing quote belongs to something
        // else.
        if (field.empty() || field.find_first_of("\r\n[]<>") != std::string_view::npos) continue;
        FieldReference ref{std::string(name), std::string(field)};
        // An aggregate right before the name: SUM(<DS."F">, ...).
        std::size_t from = start >= 12 ? start - 12 : 0;
        // Looks at up to twelve characters before the name, so the call may be separated from it
        // by a bracket: for `SUM(<DS."F">` the window ends in `SUM(<`.
        std::string before = Upper(text.substr(from, start - from));
        ref.number = Contains(before, "SUM(") || Contains(before, "AVG(") || Contains(before, "MIN(") ||
                     Contains(before, "MAX(") || Contains(before, "FORMATFLOAT(") || Contains(before, "INTTOSTR(") ||
                     Contains(before, "FLOATTOSTR(");
        // Subtracted, multiplied or divided: <DS."A"> - <DS."B">.
        std::size_t next = fieldEnd + 1;
        // Moves past the closing bracket and blanks, so `next` is the first character that can be
        // an operator.
        if (next < text.size() && text[next] == '>') ++next;
        while (next < text.size() && text[next] == ' ') ++next;
        // The same step to the left: `previous` ends up just behind the last character before the
        // opening bracket and blanks.
        std::size_t previous = start > 0 && text[start - 1] == '<' ? start - 1 : start;
        while (previous > 0 && text[previous - 1] == ' ') --previous;
        // Plus is not among these because it joins texts as well; further down it counts only when
        // a digit follows.
        auto arithmetic = [](char c) { return c == '-' || c == '*' || c == '/'; };
        if ((next < text.size() && arithmetic(text[next])) || (previous > 0 && arithmetic(text[previous - 1])))
            ref.number = true;
        // Compared with or added to a number: <DS."F"> > 10, <DS."F"> + 1.
        std::size_t operand = next;
        // Passes a whole run of operator characters, so `>=` and `<>` are handled like a single
        // sign.
        while (operand < text.size() && (text[operand] == '<' || text[operand] == '>' || text[operand] == '=' ||
                                         text[operand] == '+'))
            ++operand;
        while (operand > next && operand < text.size() && text[operand] == ' ') ++operand;
        // `operand > next` demands at least one operator; a digit that merely follows the
        // reference proves nothing.
        if (operand > next && operand < text.size() && std::isdigit(static_cast<unsigned char>(text[operand])))
            ref.number = true;
        // A format suffix right after it: [DS."F" #n%2,2f], [DS."F" #dd/mm/yyyy].
        std::size_t after = fieldEnd + 1;
        while (after < text.size() && text[after] == ' ') ++after;
        // Starts again from the closing quote, since the suffix stands inside the brackets. The
        // bound on `after + 1` covers the read of the letter behind the `#`.
        if (after + 1 < text.size() && text[after] == '#') {
            char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(text[after + 1])));
            ref.number = ref.number || kind == 'n';
            ref.date = kind == 'd';
        }
        refs.push_back(std::move(ref));
    }
    return refs;
}

// Fields scripts (and texts) read through the dataset object:
// DS.FieldByName('F'), DS.FieldValues['F']; `dataSet` is the name as
// written, the user name or the component's. Read .AsInteger or .AsFloat,
// the field is a number; .AsDateTime, a date.
std::vector<FieldReference> FindObjectReads(std::string_view text) {
    std::vector<FieldReference> refs;
    // Upper changes bytes one for one, so a position found in `upper` is also valid in `text`. The
    // search ignores case this way while names keep their spelling.
    const std::string upper = Upper(text);
    // One full search per spelling, so the results come grouped by opener and not in text order.
    for (const char* opener : {".FIELDBYNAME(", ".FIELDVALUES["}) {
        const std::size_t openerLength = std::char_traits<char>::length(opener);
        for (std::size_t at = upper.find(opener); at != std::string::npos; at = upper.find(opener, at + 1)) {
            // Blanks end the name here, unlike in FindReferences: an object in a script is a
            // single identifier.
            std::size_t start = at;
            while (start > 0 && IsNameByte(text[start - 1])) --start;
            std::size_t quote = at + openerLength;
            while (quote < text.size() && text[quote] == ' ') ++quote;
            // Skips calls with no name before the dot, such as one on another call's result, and
            // arguments that are not a quoted literal, whose field name can't be known from the
            // text.
            if (start == at || quote >= text.size() || text[quote] != '\'') continue;
            const std::size_t fieldEnd = text.find('\'', quote + 1);
            // Without a closing quote no later match of this opener can be complete; the break
            // leaves the inner loop only, and the other opener is still searched.
            if (fieldEnd == std::string_view::npos) break;
            const std::string_view field = text.substr(quote + 1, fieldEnd - quote - 1);
            if (field.empty() || field.find_first_of("\r\n\"") != std::string_view::npos) continue;
            FieldReference ref{std::string(text.substr(start, at - start)), std::string(field)};
            std::size_t after = text.find_first_of(")]", fieldEnd);
            if (after != std::string_view::npos) {
                // `after` is a valid position, so `after + 1` is at most the length and substr
                // can't throw; near the end the piece is just shorter. Twelve characters are
                // enough for the longest member tested.
                const std::string_view member = std::string_view(upper).substr(after + 1, 12);
                ref.number = member.starts_with(".ASINTEGER") || member.starts_with(".ASFLOAT");
                ref.date = member.starts_with(".ASDATETIME") || member.starts_with(".ASDATE");
            }
            refs.push_back(std::move(ref));
        }
    }
    return refs;
}

// Plausible values for the usual kinds of fields, so that a page shows what
// a user would see.
constexpr const char* kPeople[] = {"Ana Souza", "Bruno Lima", "Carla Mendes", "Diego Alves", "Elisa Rocha", "Fabio Nunes"};
constexpr const char* kCities[] = {"Curitiba", "Recife", "Porto Alegre", "Campinas"};

// The type decides first, and the name is consulted only for fields that end up as text. The value
// depends on nothing but the arguments, so rows can be filled in whatever order Fill needs.
Value SampleValue(const SampleData::Field& field, int row, int datasetIndex) {
    // Grouped fields change every second row: rows 0, 1, 2, 3 give 0, 0, 1, 1, so a group header
    // has two rows under it instead of one.
    int n = field.grouped ? row / 2 : row;
    std::string upper = Upper(field.name);
    switch (field.type) {
    case FieldType::Integer:
        // Each dataset has a range of its own: the first starts at 1001, the second at 1101.
        return Value::Integer(1000 + datasetIndex * 100 + n + 1);
    case FieldType::Number:
        // The first dataset runs 125.5, 251, 376.5; the second is 0.25 higher on each row.
        return Value::Number(125.5 * (n + 1) + 0.25 * datasetIndex);
    case FieldType::Date:
    case FieldType::DateTime:
        // Three days apart: 1, 4 and 7 March for the first three values.
        return Value::Date(kFirstSampleDate + 3 * n);
    default:
        break;
    }
    // Tested before the name, so a field a barcode prints gets digits whatever it is called. The
    // first row gives 789100001357, twelve digits, the same text BindTo gives to variables in
    // barcodes.
    if (field.digits) {
        std::string digits = std::to_string(789100000000LL + 1357 * (n + 1));
        return Value::Text(digits);
    }
    // The first list that matches decides, so a name containing both NOME and CIDADE gets a
    // person.
    if (ContainsAny(upper, {"NOME", "NAME", "FIO", "CLIENTE", "RAZAO", "FUNCIONARIO", "VENDEDOR"}))
        return Value::Text(kPeople[n % std::size(kPeople)]);
    if (ContainsAny(upper, {"CIDADE", "CITY", "MUNICIPIO"})) return Value::Text(kCities[n % std::size(kCities)]);
    if (Contains(upper, "MAIL")) return Value::Text("contato" + std::to_string(n + 1) + "@example.com");
    // Fields printed through an edit mask (postcodes, phones, tax numbers) hold digits only.
    if (ContainsAny(upper, {"CEP", "TEL", "FONE", "PHONE", "CPF", "CNPJ", "ZIP"})) {
        // The first row starts as 81234567 and is padded to 81234567890123. Postcodes keep the
        // first eight digits, 81234567, and the others eleven, 81234567890.
        std::string digits = std::to_string(80000000 + 1234567 * (n + 1));
        while (digits.size() < 14) digits += std::to_string((digits.size() + n) % 10);
        return Value::Text(Contains(upper, "CEP") || Contains(upper, "ZIP") ? digits.substr(0, 8) : digits.substr(0, 11));
    }
    return Value::Text(field.name + " " + std::to_string(n + 1));
}

// Guesses a type for fields the layout gave no evidence about. The tests overlap and the first
// match wins, so their order is part of the result: dates, towns, amounts, identifiers, then text.
FieldType TypeFromName(std::string_view upperName) {
    if (ContainsAny(upperName, {"DATA", "DATE", "DT_", "DTPAG", "EMISSAO", "VENC", "NASC"})) return FieldType::Date;
    // A town's name is text, though MUNICIPIO spells the tax IPI inside it.
    if (ContainsAny(upperName, {"CIDADE", "CITY", "MUNICIPIO"}) && !upperName.starts_with("COD")) return FieldType::Text;
    // Tested before the identifiers, so ID_TOTAL becomes a number with decimals and not an
    // integer.
    if (ContainsAny(upperName, {"VALOR", "VLR", "TOTAL", "PRECO", "QTD", "QUANT", "SALDO", "SUMA", "PERC", "PORC",
                                "DESCONTO", "COMISS", "OKLAD", "STOIM", "NDS", "PRICE", "AMOUNT", "QTY", "BASE_",
                                "ICMS", "IPI", "ISS", "PESO", "ALIQ", "SUM", "COUNT", "CNT"}))
        return FieldType::Number;
    // ID counts only as the whole name or a part set off by an underscore, because the two letters
    // also occur inside ordinary words such as PEDIDO. COD_CIDADE, which the town test lets
    // through, becomes an integer here.
    if (upperName == "ID" || upperName.starts_with("ID_") || upperName.starts_with("COD") ||
        upperName.ends_with("_ID") || upperName == "NUMERO" || upperName == "ORDEM")
        return FieldType::Integer;
    return FieldType::Text;
}

}  // namespace

// Zero or a negative row count is raised to one, so each dataset has at least one row.
SampleData::SampleData(std::string_view layoutText, const Layout& layout, int rowsPerDataSet) {
    Collect(layoutText, layout);
    Fill(std::max(1, rowsPerDataSet));
}

// Finds a dataset by name or adds it, keeping the spelling of the first mention. An addition can
// move the whole list, so use the returned reference at once and don't hold it across another call
// to Named.
SampleData::DataSet& SampleData::Named(std::string_view name) {
    for (DataSet& d : dataSets_)
        if (NamesEqual(d.name, name)) return d;
    dataSets_.push_back(DataSet{std::string(name), {}, {}, nullptr});
    return dataSets_.back();
}

// Finds or adds a field in the same way, and its reference has the same limit. A new field is
// Unknown until some evidence or, at the end of Collect, its name gives it a type.
SampleData::Field& SampleData::FieldOf(DataSet& dataSet, std::string_view field) {
    for (Field& f : dataSet.fields)
        if (NamesEqual(f.name, field)) return f;
    dataSet.fields.push_back(Field{std::string(field), FieldType::Unknown, false});
    return dataSet.fields.back();
}

// Works from strong evidence to weak. Datasets the layout declares or uses in bands and views come
// first, because the later passes accept most references only when the dataset is already known;
// names are used to guess types only when everything else has been read.
void SampleData::Collect(std::string_view layoutText, const Layout& layout) {
    for (const DataSetRef& d : layout.dataSets)
        if (!d.userName.empty()) Named(d.userName);
    // Looks at the list as it is at the time of the call, so datasets added by a bracketed
    // reference count as known from then on.
    auto known = [&](std::string_view name) {
        return std::any_of(dataSets_.begin(), dataSets_.end(), [&](const DataSet& d) { return NamesEqual(d.name, name); });
    };
    for (const Page& page : layout.pages)
        for (const Band& band : page.bands) {
            if (!band.dataSetName.empty()) Named(band.dataSetName);
            for (const View& view : band.views) {
                if (!view.dataSetName.empty()) Named(view.dataSetName);
                if (view.kind == ViewKind::CrossTab && view.crossTab && !view.crossTab->dataSetName.empty()) {
                    // Its fields are named in lists, never as DS."FIELD": lines
                    // and columns with values shared by neighbouring rows,
                    // cells with numbers to add up.
                    const CrossTabSpec& cross = *view.crossTab;
                    // `d` stays valid through the three loops because they add fields to it but no
                    // datasets.
                    DataSet& d = Named(cross.dataSetName);
                    for (const std::string& f : cross.rowFields) FieldOf(d, f).grouped = true;
                    for (const std::string& f : cross.columnFields) FieldOf(d, f);
                    for (const std::string& f : cross.cellFields) FieldOf(d, f).type = FieldType::Number;
                }
            }
        }

    // Merges one mention into what is known. Number is final: it replaces a date, and a later date
    // doesn't replace it. A mention without flags only makes sure that the field exists.
    auto note = [&](const FieldReference& ref) {
        Field& f = FieldOf(Named(ref.dataSet), ref.field);
        if (ref.number) f.type = FieldType::Number;
        else if (ref.date && f.type != FieldType::Number) f.type = FieldType::Date;
    };
    // The whole document is searched, so references in scripts and conditions are found along with
    // those in views. Rich texts are appended after a line break, which keeps a name from running
    // on from the text before.
    std::string decoded = DecodeReferences(layoutText);
    // Rich texts keep theirs in a binary block the document holds as hexadecimal.
    for (const Page& page : layout.pages)
        for (const Band& band : page.bands)
            for (const View& view : band.views)
                if (view.kind == ViewKind::Rich) decoded += "\n" + view.rich.PlainText();
    for (const FieldReference& ref : FindReferences(decoded)) {
        // A name the layout declares nowhere counts only in brackets, where
        // nothing but a dataset can stand before ."FIELD".
        std::size_t at = decoded.find(ref.dataSet + ".\"" + ref.field);
        bool bracketed = at != std::string::npos && at > 0 && (decoded[at - 1] == '[' || decoded[at - 1] == '<');
        if (known(ref.dataSet) || bracketed) note(ref);
    }
    // Through the dataset object, named by its user name or its component's;
    // other objects (a query of the layout's own) are not ours to fill.
    for (FieldReference ref : FindObjectReads(decoded)) {
        // Datasets are listed under their user names, so a component's name has to be translated
        // before `known` is asked.
        for (const DataSetRef& d : layout.dataSets)
            if (NamesEqual(d.component, ref.dataSet) && !d.userName.empty()) ref.dataSet = d.userName;
        if (known(ref.dataSet)) note(ref);
    }

    for (const Page& page : layout.pages) {
        // Bands in printing order: a detail band follows its master band.
        std::vector<const Band*> bands;
        for (const Band& band : page.bands) bands.push_back(&band);
        // Stable, so bands with the same top keep the order of the document.
        std::stable_sort(bands.begin(), bands.end(), [](const Band* a, const Band* b) { return a->top < b->top; });
        // Both start empty on each page, so a detail band is never tied to a master on another
        // page.
        std::string master, detail;
        for (const Band* band : bands) {
            for (const View& view : band->views) {
                // A view's own dataset takes precedence over that of its band.
                std::string dataSet = view.dataSetName.empty() ? band->dataSetName : view.dataSetName;
                if (!view.dataField.empty() && !dataSet.empty()) note({dataSet, view.dataField, false, false});
                if (view.displayKind != DisplayKind::Numeric && view.displayKind != DisplayKind::DateTime) continue;
                for (FieldReference ref : FindReferences(DecodeReferences(view.text))) {
                    if (!known(ref.dataSet)) continue;
                    // The view's display kind replaces the flags read from the surrounding text,
                    // so exactly one of the two is set.
                    ref.number = view.displayKind == DisplayKind::Numeric;
                    ref.date = !ref.number;
                    note(ref);
                }
            }
            for (const View& view : band->views) {
                if (view.kind != ViewKind::Barcode) continue;
                std::vector<FieldReference> refs = FindReferences(DecodeReferences(view.text));
                if (!view.dataField.empty() && !view.dataSetName.empty())
                    refs.push_back({view.dataSetName, view.dataField, false, false});
                // Only marks the field. The mark is turned into a type at the end, so it holds
                // even if another mention makes the field a number.
                for (const FieldReference& ref : refs)
                    if (known(ref.dataSet)) FieldOf(Named(ref.dataSet), ref.field).digits = true;
            }
            if (band->kind == BandKind::GroupHeader)
                for (const FieldReference& ref : FindReferences(DecodeReferences(band->condition)))
                    if (known(ref.dataSet)) {
                        // Makes neighbouring rows share the value, otherwise each row would open a
                        // group of its own.
                        Field& f = FieldOf(Named(ref.dataSet), ref.field);
                        f.grouped = true;
                    }
            // A vertical band's dataset gives columns, never the master of the bands under it.
            if (band->dataSetName.empty() || band->vertical) continue;
            if (band->kind == BandKind::MasterData) {
                // A new master ends the previous detail, so a subdetail band that follows directly
                // hangs on this master.
                master = band->dataSetName;
                detail.clear();
            } else if (band->kind == BandKind::DetailData) {
                // The comparison keeps a dataset from becoming its own master. If a dataset
                // appears in several detail bands, the last link set is the one kept.
                if (!master.empty() && !NamesEqual(master, band->dataSetName)) Named(band->dataSetName).master = master;
                detail = band->dataSetName;
            } else if (band->kind == BandKind::SubdetailData) {
                // Without a detail band in between, the master itself owns the subdetail.
                const std::string& owner = detail.empty() ? master : detail;
                if (!owner.empty() && !NamesEqual(owner, band->dataSetName)) Named(band->dataSetName).master = owner;
            }
        }
    }
    for (DataSet& d : dataSets_)
        for (Field& f : d.fields) {
            // Digits win over all other evidence: only a text type lets SampleValue get as far as
            // its digits case.
            if (f.digits) f.type = FieldType::Text;
            else if (f.type == FieldType::Unknown) f.type = TypeFromName(Upper(f.name));
        }
}

void SampleData::Fill(int rowsPerDataSet) {
    // Masters before their details; a chain that loops back is cut.
    std::vector<DataSet*> order;
    // Datasets without a master depend on nothing and open the order.
    for (DataSet& d : dataSets_)
        if (d.master.empty()) order.push_back(&d);
    // Each pass adds the datasets whose master is already placed. A chain gains at least one link
    // per pass, so as many passes as there are datasets are enough, and a loop can't keep this
    // running.
    for (std::size_t pass = 0; pass < dataSets_.size() && order.size() < dataSets_.size(); ++pass)
        for (DataSet& d : dataSets_) {
            if (std::find(order.begin(), order.end(), &d) != order.end()) continue;
            auto master = std::find_if(order.begin(), order.end(), [&](DataSet* m) { return NamesEqual(m->name, d.master); });
            if (master != order.end()) order.push_back(&d);
        }
    for (DataSet& d : dataSets_)
        if (std::find(order.begin(), order.end(), &d) == order.end()) {
            // What is left is in a loop or hangs under one. With A under B and B under A neither
            // could be placed, so both lose their master and are filled as independent datasets.
            d.master.clear();
            order.push_back(&d);
        }

    // Indexed by position in dataSets_, not by place in `order`.
    std::vector<int> rowCounts(dataSets_.size());
    for (DataSet* d : order) {
        // The distance from the start of the list is the dataset's index. It also goes into the
        // sample values, which therefore don't depend on the filling order.
        std::size_t index = static_cast<std::size_t>(d - dataSets_.data());
        std::vector<MemoryDataSet::Field> fields;
        for (const Field& f : d->fields) fields.push_back({f.name, f.type});
        // AddRow below must supply its values in this same order: the layout's fields, then the
        // row number, then the master row number.
        fields.push_back({kRowField, FieldType::Integer});
        fields.push_back({kMasterRowField, FieldType::Integer});
        d->rows = std::make_unique<MemoryDataSet>(std::move(fields));

        DataSet* master = nullptr;
        for (DataSet& m : dataSets_)
            if (!d->master.empty() && NamesEqual(m.name, d->master)) master = &m;
        // The master was filled earlier, so its count is final. Without a master the outer loop
        // runs once.
        int masterRows = master ? rowCounts[static_cast<std::size_t>(master - dataSets_.data())] : 1;
        // Two detail rows for each master row: with five rows asked for, a master has 5, its
        // detail 10 and a subdetail 20.
        int perMaster = master ? 2 : rowsPerDataSet;
        int row = 0;
        // `row` runs on across masters, so detail values don't restart. The second master row (m =
        // 1) gets detail rows 3 and 4, both with master row number 2.
        for (int m = 0; m < masterRows; ++m)
            for (int k = 0; k < perMaster; ++k, ++row) {
                std::vector<Value> values;
                for (const Field& f : d->fields) values.push_back(SampleValue(f, row, static_cast<int>(index)));
                values.push_back(Value::Integer(row + 1));
                values.push_back(Value::Integer(m + 1));
                d->rows->AddRow(std::move(values));
            }
        rowCounts[index] = row;
        // The master's table exists by now because of the filling order.
        if (master) d->rows->LinkToMaster(*master->rows, {{kRowField, kMasterRowField}});
    }
}

namespace {

// Names the script reads in angle brackets into a size or a position
// (`Memo1.Font.Size := <FontSize>;`): their sample value is a number.
std::vector<std::string> NumericVariables(std::string_view script) {
    std::vector<std::string> names;
    std::string upper = Upper(script);
    for (std::size_t assign = upper.find(":="); assign != std::string::npos; assign = upper.find(":=", assign + 2)) {
        // Takes the text from the start of the line up to the assignment as the target.
        std::size_t lineStart = upper.rfind('\n', assign);
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        std::string_view target = std::string_view(upper).substr(lineStart, assign - lineStart);
        while (!target.empty() && target.back() == ' ') target.remove_suffix(1);
        // The dot is required, so a plain variable called Size doesn't count, while
        // `Memo1.Font.Size` does.
        if (!(target.ends_with(".SIZE") || target.ends_with(".HEIGHT") || target.ends_with(".WIDTH") ||
              target.ends_with(".LEFT") || target.ends_with(".TOP")))
            continue;
        std::size_t open = script.find('<', assign);
        std::size_t close = open == std::string_view::npos ? open : script.find('>', open);
        std::size_t lineEnd = script.find('\n', assign);
        // The brackets must close on the same line. On a last line without a line break `lineEnd`
        // is npos, the largest value, so the comparison lets it pass.
        if (close == std::string_view::npos || close > lineEnd) continue;
        std::string_view name = script.substr(open + 1, close - open - 1);
        // A quotation mark means a dataset field such as `<DS."F">`, which is not a variable.
        if (!name.empty() && name.find('"') == std::string_view::npos) names.emplace_back(name);
    }
    return names;
}

}  // namespace

// Needs the tables that the constructor built. Variables are answered by name when the report asks
// for them.
void SampleData::BindTo(Report& report) {
    for (DataSet& d : dataSets_) report.AddDataSet(d.name, *d.rows);
    // Variables with an expression of their own keep it; every other name
    // the layout asks for prints as itself.
    std::vector<std::string> computed;
    for (const Variable& v : report.GetLayout().variables)
        if (!v.IsCategory() && !v.value.empty()) computed.push_back(v.name);
    std::vector<std::string> numeric = NumericVariables(report.GetLayout().scriptText);
    // A variable a barcode prints (`[XCodigo]`) gets digits, one a view
    // shows as a number gets a number.
    std::vector<std::string> barcoded;
    for (const Page& page : report.GetLayout().pages)
        for (const Band& band : page.bands)
            for (const View& view : band.views) {
                // Accepts only a text that is a single bracketed name. Expressions, calls and
                // dataset fields contain one of the excluded characters, and the length test rules
                // out `[]`.
                if (view.text.size() <= 2 || view.text.front() != '[' || view.text.back() != ']' ||
                    view.text.find_first_of("\"<>.() ") != std::string::npos)
                    continue;
                if (view.kind == ViewKind::Barcode) barcoded.push_back(view.text.substr(1, view.text.size() - 2));
                else if (view.displayKind == DisplayKind::Numeric) numeric.push_back(view.text.substr(1, view.text.size() - 2));
            }
    // The lists are moved into the callback, so it owns them and refers neither to this function's
    // locals nor to this object.
    report.SetGetValue([computed = std::move(computed), numeric = std::move(numeric),
                        barcoded = std::move(barcoded)](std::string_view name, Value& value) {
        // Returning with `value` untouched leaves the variable to its own expression, so this test
        // has to come first.
        for (const std::string& c : computed)
            if (NamesEqual(c, name)) return;
        // Asked before the numeric list, so a name in both gets the barcode digits.
        for (const std::string& b : barcoded)
            if (NamesEqual(b, name)) {
                value = Value::Text("789100001357");
                return;
            }
        for (const std::string& n : numeric)
            if (NamesEqual(n, name)) {
                value = Value::Integer(10);
                return;
            }
        value = Value::Text(std::string(name));
    });
}

}  // namespace report
