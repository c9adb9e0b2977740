// Screen-set reformatting: each host screen is identified in the loaded set and the terminal is shown the set's
// terminal screens for it instead, with data copied between host screen, terminal screens and the terminal's
// local record by numbered copy rules; the collected input goes back into the host screen, which then is the
// response.
#include <cctype>
#include <cstring>
#include <new>

#include "hostemu/emvorn/Vorn.h"
#include "hostemu/emvorn/VornRecordCells.h"

namespace {

using vorncells::IsEntry;
using vorncells::kArea;
constexpr auto Cell = vorncells::Get;
constexpr auto SetCell = vorncells::Put;

// An attribute that occupies a cell has its text one cell further on, at 81 for one at 80. One
// that takes no cell has its text start at its own position.
uint32_t DataStart(const AttributeNode* a)
{
    return a->position + (a->occupiesCell ? 1u : 0u);
}

// Nulls, spaces and other codes below the space all count as blank, and so does a field of length
// 0.
bool Blank(const HostScreenRecord* rec, const AttributeNode* a)
{
    for (uint32_t i = 0; i < a->length; ++i)
        if (Cell(rec, DataStart(a) + i) > ' ')
            return false;
    return true;
}

// The field lengths of a record: up to the next attribute, less the attribute's own cell.
void FieldLengths(HostScreenRecord* rec)
{
    // The attributes must already be in ascending order of position. With occupied cells at 10 and
    // 20, the first length is 20 - 10 - 1 = 9. The last field ends with the screen and does not
    // wrap round to the first; only an attribute on or past the last screen cell gets the area up
    // to kArea.
    for (AttributeNode* a = rec->attributes; a; a = a->next) {
        int end = a->next ? a->next->position : (a->position >= HOST_SCREEN_SIZE - 1 ? kArea : HOST_SCREEN_SIZE);
        int length = end - a->position - (a->occupiesCell ? 1 : 0);
        // Two attributes on one position give 0 - 1 = -1, which the cast would turn into 65535, so
        // it is raised to 0.
        a->length = static_cast<uint16_t>(length < 0 ? 0 : length);
    }
}

// Reads a decimal number at *p; -1 when there is none.
int Number(const uint8_t*& p, const uint8_t* end)
{
    if (p >= end || !std::isdigit(*p))
        return -1;
    int v = 0;
    // The limit stops v at 999999 at most, so the int cannot overflow. p is left on the first
    // character not taken, where the caller goes on.
    while (p < end && std::isdigit(*p) && v < 100000)
        v = v * 10 + (*p++ - '0');
    return v;
}

}  // namespace

// ---- copy expressions ---------------------------------------------------------------------------------------

namespace {

// A null attr means that the reference led to no field, and callers test that before they use rec.
// Both pointers are borrowed from the records searched.
struct FieldRef {
    HostScreenRecord* rec = nullptr;
    AttributeNode* attr = nullptr;
};

bool NameChar(uint8_t c)
{
    return std::isalnum(c) || c == '-' || c == '_';
}

// literal is set for a character that followed a backslash, so an escaped # matches only a # while
// a plain one matches any digit. Characters without a class match themselves.
bool MatchOne(uint8_t pattern, bool literal, uint8_t c)
{
    if (literal)
        return c == pattern;
    switch (pattern) {
    case '#': return std::isdigit(c);
    case '&': return std::isalnum(c);
    case '?': return std::ispunct(c);
    case '"': return !std::ispunct(c);
    case '^': return std::isupper(c);
    case '_': return std::islower(c);
    case '|': return std::isalpha(c);
    case '`': return true;
    default: return c == pattern;
    }
}

// A pattern over the whole source field; true when the pattern is used up.
bool PatternHolds(const std::string& pattern, const uint8_t* source, uint32_t length)
{
    // si counts the source cells used so far. A colon lets the element before it match all
    // remaining cells, and a semicolon does the same but succeeds at the first null. "#;" holds
    // for "125" padded with nulls: # takes the 1, the semicolon takes 2 and 5 and stops at the
    // null. With no element before them, both accept anything.
    uint32_t si = 0;
    uint8_t previous = '`';
    bool previousLiteral = false;
    for (size_t pi = 0; pi < pattern.size(); ++pi) {
        uint8_t c = static_cast<uint8_t>(pattern[pi]);
        if (c == ':' || c == ';') {
            for (; si < length; ++si) {
                if (c == ';' && source[si] == 0)
                    return true;
                if (!MatchOne(previous, previousLiteral, source[si]))
                    return false;
            }
            continue;
        }
        bool literal = false;
        // The escape is decoded after the test for colon and semicolon, so an escaped one is
        // compared as an ordinary character. A backslash at the very end stands for itself.
        if (c == '\\' && pi + 1 < pattern.size()) {
            c = static_cast<uint8_t>(pattern[++pi]);
            literal = true;
        }
        if (si >= length || !MatchOne(c, literal, source[si]))
            return false;
        previous = c;
        previousLiteral = literal;
        ++si;
    }
    // Source cells left over do not matter: "#" alone also holds for "1AB".
    return true;
}

}  // namespace

// A reference at text[*i]: up to 8 name characters and H, L or T (that record's field of the name), S (the
// source field) or C (the field of the source's record that holds its cursor).
static FieldRef Reference(const std::string& text, size_t* i, HostScreenRecord* const records[3],
                          HostScreenRecord* sourceRec, AttributeNode* source)
{
    // Nine characters are eight of name plus the type letter, which is the last one collected:
    // CUSTNOH is field CUSTNO of the host record. When nothing is collected *i stays put;
    // otherwise it moves past the reference even if that finds no field.
    size_t end = *i;
    while (end < text.size() && end - *i < 9 && NameChar(static_cast<uint8_t>(text[end])))
        ++end;
    FieldRef ref;
    if (end == *i)
        return ref;
    const char type = text[end - 1];
    const std::string name = text.substr(*i, end - 1 - *i);
    *i = end;
    if (type == 'S' && name.empty()) {
        ref.rec = sourceRec;
        ref.attr = source;
        return ref;
    }
    if (type == 'C' && name.empty()) {
        // A cursor that stands on an attribute's own cell is in no field, and the reference then
        // stays empty.
        for (AttributeNode* a = sourceRec->attributes; a; a = a->next)
            if (sourceRec->cursor >= DataStart(a) && sourceRec->cursor < DataStart(a) + a->length)
                ref.attr = a;
        ref.rec = ref.attr ? sourceRec : nullptr;
        return ref;
    }
    const int which = type == 'H' ? 0 : type == 'L' ? 1 : type == 'T' ? 2 : -1;
    if (which < 0 || !records[which] || name.size() > 8)
        return ref;
    // The name is padded with nulls because all 8 bytes are compared. The first field of that name
    // in list order is taken.
    char key[8] = {};
    std::memcpy(key, name.data(), name.size());
    for (AttributeNode* a = records[which]->attributes; a; a = a->next) {
        if (std::memcmp(a->name, key, 8) == 0) {
            ref.rec = records[which];
            ref.attr = a;
            break;
        }
    }
    return ref;
}

// The text in d is a row of condition{action} pairs. The first pair whose condition holds is
// carried out and the rest are ignored. An action is a target reference followed by the value for
// it. With "#;{AMOUNTH%S}" a source of digits goes into the host field AMOUNT. The field d only
// supplies the expression; it changes only if the action names it as the target.
void Vorn::CopyExpression(VornTerm* term, HostScreenRecord* sourceRec, AttributeNode* source,
                          HostScreenRecord* localRec, AttributeNode* d)
{
    std::string expression;
    for (uint32_t i = 0; i < d->length; ++i) {
        const uint8_t c = Cell(localRec, DataStart(d) + i);
        if (!c)
            break;
        expression += static_cast<char>(c);
    }
    // The order host, local, terminal is the one Reference indexes by H, L and T. Without a
    // buffer, T references find nothing.
    HostScreenRecord* const records[3] = {term->setHost, term->setLocal, m_buffer ? &m_buffer->record : nullptr};
    uint8_t sourceText[HOST_SCREEN_SIZE];
    const uint32_t sourceLength = source->length < sizeof sourceText ? source->length : sizeof sourceText;
    for (uint32_t i = 0; i < sourceLength; ++i)
        sourceText[i] = Cell(sourceRec, DataStart(source) + i);
    size_t i = 0;
    while (i < expression.size()) {
        std::string condition;
        // A backslash is kept together with the character after it, so an escaped brace does not
        // end the condition and PatternHolds still sees the escape.
        while (i < expression.size() && expression[i] != '{') {
            if (expression[i] == '\\' && i + 1 < expression.size())
                condition += expression[i++];
            condition += expression[i++];
        }
        // Text with no opening brace after it has no action, so the expression ends here without a
        // copy.
        if (i >= expression.size())
            return;
        std::string part;
        // Escapes stay in the action as well; they are taken out when the value is built below.
        for (++i; i < expression.size() && expression[i] != '}'; ++i) {
            if (expression[i] == '\\' && i + 1 < expression.size())
                part += expression[i++];
            part += expression[i];
        }
        ++i;
        bool holds;
        // An empty condition holds for every source, which makes a last pair such as "{...}" the
        // default.
        if (condition.empty()) {
            holds = true;
        } else if (condition[0] == '%') {
            size_t at = 1;
            const FieldRef ref = Reference(condition, &at, records, sourceRec, source);
            holds = false;
            if (ref.attr) {
                std::string wanted;
                for (uint32_t k = 0; k < ref.attr->length; ++k)
                    wanted += static_cast<char>(Cell(ref.rec, DataStart(ref.attr) + k));
                // Trailing blanks and nulls are dropped and the source need only begin with what
                // is left. A referenced field "AB  " holds for the source "ABC", and a blank one
                // holds for every source.
                while (!wanted.empty() && (wanted.back() == ' ' || wanted.back() == 0))
                    wanted.pop_back();
                holds = wanted.size() <= sourceLength && std::memcmp(wanted.data(), sourceText, wanted.size()) == 0;
            }
        } else {
            holds = PatternHolds(condition, sourceText, sourceLength);
        }
        if (!holds)
            continue;
        // The target is read first and the value starts right behind it. A target that finds no
        // field is noticed only after the value is built.
        size_t at = 0;
        const FieldRef target = Reference(part, &at, records, sourceRec, source);
        std::string value;
        // The value is cut at 80 characters, whatever the size of the target.
        while (at < part.size() && value.size() < 80) {
            const char c = part[at];
            if (c == '\\' && at + 1 < part.size()) {
                value += part[at + 1];
                at += 2;
            } else if (c == '%') {
                ++at;
                // The form is %start.length and a reference, where start counts from 1 and both
                // numbers may be left out. "%3.2S" over "ABCDEF" gives from = 2, available = 4 and
                // take = 2, so "CD" is added. A length of -1 means up to the end of the field.
                int start = 0, length = -1;
                while (at < part.size() && std::isdigit(static_cast<uint8_t>(part[at])))
                    start = start * 10 + (part[at++] - '0');
                if (at < part.size() && part[at] == '.') {
                    length = 0;
                    for (++at; at < part.size() && std::isdigit(static_cast<uint8_t>(part[at]));)
                        length = length * 10 + (part[at++] - '0');
                }
                const FieldRef ref = Reference(part, &at, records, sourceRec, source);
                // A reference without a field adds nothing, and the value goes on behind it.
                if (!ref.attr)
                    continue;
                const int from = start > 0 ? start - 1 : 0;
                // A start beyond the field makes this zero or negative, and the loop then copies
                // nothing.
                const int available = static_cast<int>(ref.attr->length) - from;
                const int take = length < 0 ? available : (length < available ? length : available);
                for (int k = 0; k < take && value.size() < 80; ++k)
                    value += static_cast<char>(Cell(ref.rec, DataStart(ref.attr) + from + k));
            } else {
                value += c;
                ++at;
            }
        }
        if (!target.attr)
            return;
        // Only entry fields of the host screen may be changed. Since the condition held, no later
        // pair is tried either.
        if (target.rec == term->setHost && !IsEntry(target.attr))
            return;
        const uint32_t pd = DataStart(target.attr);
        if (pd + target.attr->length > kArea)
            return;
        // The whole target is rewritten: cells beyond the value become null, so no old text
        // remains, and a longer value is cut at the field's end.
        for (uint32_t k = 0; k < target.attr->length; ++k)
            SetCell(target.rec, pd + k, k < value.size() ? static_cast<uint8_t>(value[k]) : 0);
        // The copy counts as input: the field is marked modified and, in the host screen, the
        // record too.
        target.attr->attr |= HSA_MDT;
        if (target.rec == term->setHost)
            target.rec->status |= HSR_MDT;
        return;
    }
}

// The set file is looked for under a name made of the emulation's first three letters in lower
// case and the application number in at least two digits, such as "abc05" for "ABCD" and 5. If
// that file cannot be opened the default is used. The result is 0 even when reading fails, so
// callers cannot tell from it whether a set was loaded.
int Vorn::StartQwdo()
{
    if (!m_settings.qwdo)
        return 0;
    const char* name = m_emulation ? m_emulation->GetName() : "";
    char base[16];
    char three[4] = {};
    for (int i = 0; i < 3 && name[i]; ++i)
        three[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    std::snprintf(base, sizeof base, "%s%02u", three, m_cfg ? m_cfg->GetAppNumber() : 0u);
    std::string path = SetFilePath(base);
    // The file is opened only to learn whether it can be read; ReadScreenSet is given the path.
    FILE* probe = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (probe) {
        std::fclose(probe);
        Print("start_qwdo(): Using file %s.\n", path.c_str());
    } else {
        path = SetFilePath(nullptr);
        Print("start_qwdo(): Using default file name (%s).\n", path.c_str());
    }
    if (ReadScreenSet(path.c_str(), &m_loadedSet) != 0)
        Print("start_qwdo(): Failed to read in parameters!\n");
    NumberCopyRules(m_loadedSet);
    return 0;
}

// Gives each field name a number that is the same in all screens of the set, so that CopyRules can
// pair fields by comparing numbers instead of names. The first name met becomes 1, and 0 is kept
// for fields without a name.
void Vorn::NumberCopyRules(VornSetScreen* set)
{
    char names[512][8];
    uint32_t count = 0;
    // With conditions set, the copyRules chain links the fields IdentifyScreen has to test;
    // otherwise it links the fields that have a rule number.
    auto prepare = [&](VornSetScreen* s, bool conditions) {
        HostScreenRecord* rec = &s->record;
        // Sorted by position (insertion keeps the file's order among equals); a duplicate position is dropped.
        AttributeNode* sorted = nullptr;
        bool unsorted = false;
        while (AttributeNode* a = rec->attributes) {
            rec->attributes = a->next;
            AttributeNode** at = &sorted;
            // Passing over equal positions puts a later duplicate behind the earlier one, so the
            // field that came first in the file is the one that survives the removal below.
            while (*at && (*at)->position <= a->position)
                at = &(*at)->next;
            if (*at)
                unsorted = true;
            a->next = *at;
            *at = a;
        }
        rec->attributes = sorted;
        if (unsorted)
            Print("oops: Source QWX file had unsorted attributes. Fixed.\n");
        // After a removal the loop stays on the same attribute, so three or more on one position
        // also shrink to one.
        for (AttributeNode* a = rec->attributes; a && a->next;) {
            if (a->next->position == a->position) {
                Print("oops: Attr @%d. is duplicated. Removed.\n", a->position);
                AttributeNode* d = a->next;
                a->next = d->next;
                FreeNode(d);
            } else {
                a = a->next;
            }
        }
        // Each length depends on the next attribute, so this has to wait until the list is sorted
        // and free of duplicates.
        FieldLengths(rec);
        AttributeNode** tail = &rec->copyRules;
        rec->copyRules = nullptr;
        for (AttributeNode* a = rec->attributes; a; a = a->next) {
            a->copyRule = 0;
            a->copyLink = nullptr;
            if (a->name[0]) {
                uint32_t i = 0;
                while (i < count && std::memcmp(names[i], a->name, 8) != 0)
                    ++i;
                if (i == count && count < 512)
                    std::memcpy(names[count++], a->name, 8);
                a->copyRule = static_cast<uint16_t>(i + 1);
            }
            const bool chained = conditions ? (a->attr & (HSA_SS_COND | HSA_SS_POS | HSA_MTXT)) != 0 : a->copyRule != 0;
            if (chained) {
                *tail = a;
                // Appending at the tail keeps the chain in order of position, which IdentifyScreen
                // needs for its single pass over the host's attributes.
                tail = &a->copyLink;
            }
        }
    };
    for (VornSetScreen* h = set; h; h = h->next) {
        // The first screen of a set is not a host screen to identify but the model for the
        // terminals' local records, so its chain holds no conditions.
        prepare(h, h != set);
        for (VornSetScreen* t = h->terminals; t; t = t->next)
            prepare(t, false);
    }
}

// ---- identification ----------------------------------------------------------------------------------------

int Vorn::IdentifyScreen(VornTerm* term, const VornSetScreen* s, const HostScreenRecord* h) const
{
    // The result is -1 while nothing has been tested, then 0 or 1. A screen without any condition
    // therefore returns -1, and ShowSetScreen does not take it as a match.
    int result = -1;
    const AttributeNode* ha = h->attributes;
    for (const AttributeNode* a = s->record.copyRules; a; a = a->copyLink) {
        const uint32_t p = DataStart(a);
        const HostScreenRecord* sr = &s->record;
        // Condition fields that do not begin with M have other uses, such as the F key map read in
        // EndOfSetScreens.
        if ((a->attr & HSA_SS_COND) && Cell(sr, p) != 'M')
            continue;
        // An alternative is tested only if its group has not yet held, while any other field
        // starts a new group and needs the one before it to have held. For A, alternative B, then
        // C, this gives (A or B) and C.
        if (a->attr & HSA_SS_ALT) {
            if (result > 0)
                continue;
        } else if (result == 0) {
            return 0;
        }
        bool outcome;
        if (a->attr & HSA_SS_POS) {
            // ha only moves forward, which works because both lists ascend by position. All that
            // counts is that the host has an attribute at that place.
            while (ha && ha->position < a->position)
                ha = ha->next;
            outcome = ha && ha->position == a->position;
        } else if (a->attr & HSA_MTXT) {
            outcome = true;
            for (uint32_t i = 0; i < a->length && outcome; ++i)
                outcome = Cell(h, p + i) == Cell(sr, p + i);
        } else {
            // The word is the M, a letter for the kind of test, and its parameters from the third
            // cell on. A word shorter than two cells gets letter 0 and holds by the default case.
            uint8_t word[96];
            uint32_t n = 0;
            while (n < sizeof word && n < a->length && p + n < kArea) {
                word[n] = Cell(sr, p + n);
                ++n;
            }
            const uint8_t* w = word + 2;
            const uint8_t* end = word + n;
            const uint8_t letter = n > 1 ? word[1] : 0;
            switch (letter) {
            // Holds for an empty screen: an attribute at position 0, nothing but entry fields, and
            // null in every cell except cell 3, which is not looked at.
            case 'C': {
                outcome = h->attributes && h->attributes->position == 0;
                for (const AttributeNode* x = h->attributes; x && outcome; x = x->next)
                    outcome = IsEntry(x);
                for (uint32_t i = 0; i < static_cast<uint32_t>(HOST_SCREEN_SIZE) && outcome; ++i)
                    outcome = i == 3 || h->text[i] == 0;
                break;
            }
            case 'A':
                outcome = Number(w, end) == term->appParameter;
                break;
            case 'F':
                outcome = true;
                // Every letter listed must be active, so "MFpv" needs both printer and video. The
                // first unknown character ends the list.
                for (; w < end && outcome; ++w) {
                    const uint8_t need = *w == 'l' ? VF_LOCALPROC : *w == 'p' ? VF_PRINTER : *w == 'q' ? VF_PROCEDURES
                                                                   : *w == 'v' ? VF_VIDEO : 0;
                    if (!need)
                        break;
                    outcome = (term->active & need) != 0;
                }
                break;
            case 'M': {
                // One equal number is enough, and anything that is not a digit separates the
                // numbers: "MM2,5" holds for types 2 and 5.
                outcome = false;
                while (w < end) {
                    const int v = Number(w, end);
                    if (v < 0) {
                        ++w;
                        continue;
                    }
                    outcome = outcome || v == term->type;
                }
                break;
            }
            case 'Q': {
                // Compares with the name of the set screen this terminal matched last, so a screen
                // can be recognised by what came before it. Trailing spaces become nulls first, as
                // strncmp would count them.
                char name[8] = {};
                for (int i = 0; i < 8 && w + i < end && w[i] >= ' '; ++i)
                    name[i] = static_cast<char>(w[i]);
                for (int i = 7; i >= 0 && name[i] == ' '; --i)
                    name[i] = 0;
                outcome = std::strncmp(name, term->lastName, 8) == 0;
                break;
            }
            case 'S': {
                const int rows = Number(w, end);
                int columns = 0;
                if (w < end && *w == 'x') {
                    ++w;
                    columns = Number(w, end);
                }
                // The sizes are minimums. "MS24" leaves columns at 0 and so accepts any width,
                // while "MS24x80" asks for both.
                outcome = term->rows >= rows && term->columns >= columns;
                break;
            }
            case 'V': {
                // The version is compared as ten times the major number plus the minor one:
                // "MV3.2" needs 32. Without a point the number is taken as it stands.
                const int major = Number(w, end);
                int need = major;
                if (w < end && *w == '.') {
                    ++w;
                    need = 10 * major + Number(w, end);
                }
                outcome = term->version >= need;
                break;
            }
            default:
                outcome = true;
                break;
            }
        }
        result = outcome ? 1 : 0;
    }
    return result;
}

// Carries rule number, name and side from the matched set screen to the host attributes at the
// same positions. Both lists must ascend by position, as they are walked together once. It has to
// run before any CopyRules on the host screen, since a field with number 0 is not copied.
void Vorn::AlignWithMatch(HostScreenRecord* h, const VornSetScreen* m)
{
    AttributeNode** link = &h->attributes;
    AttributeNode* previous = nullptr;
    for (const AttributeNode* ma = m->record.attributes; ma; ma = ma->next) {
        if (!ma->copyRule)
            continue;
        while (*link && (*link)->position < ma->position) {
            (*link)->copyRule = 0;
            previous = *link;
            link = &(*link)->next;
        }
        AttributeNode* ha = *link;
        if (!ha || ha->position != ma->position) {
            // When the host has no attribute here the rule is dropped, unless the set field is
            // marked HSA_SS_NOTBLANK; then a field is inserted so that this part of the host's
            // text can be copied.
            if (!(ma->attr & HSA_SS_NOTBLANK))
                continue;
            ha = AllocAttributeNode();
            if (!ha)
                return;
            ha->position = ma->position;
            // The new field takes over the attributes of the one before it, so its text keeps the
            // properties it had as part of that field.
            ha->attr = (previous ? previous->attr : 0) | HSA_SS_NOTBLANK;
            ha->occupiesCell = ma->occupiesCell;
            ha->fg = HSR_NO_COLOUR;
            ha->bg = HSR_NO_COLOUR;
            ha->next = *link;
            *link = ha;
        }
        ha->copyRule = ma->copyRule;
        std::memcpy(ha->name, ma->name, sizeof ha->name);
        ha->terminalSide = ma->terminalSide;
        previous = ha;
        link = &ha->next;
    }
    // Host attributes behind the last one paired must not keep a number from before.
    for (AttributeNode* a = *link; a; a = a->next)
        a->copyRule = 0;
    // An inserted attribute cuts the field before it short, so all lengths are worked out again.
    FieldLengths(h);
}

// ---- copies ------------------------------------------------------------------------------------------------

bool Vorn::CopyData(const HostScreenRecord* from, const AttributeNode* s, HostScreenRecord* to, AttributeNode* d)
{
    const uint32_t pd = DataStart(d);
    // A field that ends exactly at kArea still fits; one cell more and nothing at all is copied.
    if (pd + d->length >= kArea + 1) {
        Print("copy_htf: oops - field at %d. has bad dest. size %d. - Skipping\n", d->position, d->length);
        return false;
    }
    const uint32_t ps = DataStart(s);
    for (uint32_t i = 0; i < d->length; ++i)
        SetCell(to, pd + i, i < s->length ? Cell(from, ps + i) : 0);
    return true;
}

// A local field with bit 23 holds a copy expression, any other takes the source's text.
void Vorn::CopyIntoLocal(HostScreenRecord* from, AttributeNode* s, HostScreenRecord* local, AttributeNode* d)
{
    // CopyExpression takes its host and local records from m_current, so that must be the terminal
    // whose records are passed in here.
    if (d->attr & HSA_MTXT)
        CopyExpression(m_current, from, s, local, d);
    else
        CopyData(from, s, local, d);
}

// Pairs every source field with all destination fields of the same rule number. The first switch
// decides by road which sources take part, the second which destinations accept them. One source
// can fill several destinations, and where several sources share a number the last one copied
// stays.
void Vorn::CopyRules(HostScreenRecord* from, HostScreenRecord* to, CopyRoad road)
{
    for (AttributeNode* s = from->attributes; s; s = s->next) {
        if (!s->copyRule)
            continue;
        const uint32_t w = s->attr;
        switch (road) {
        case CopyRoad::HostToTerminal:
        case CopyRoad::HostToLocal:
            if (s->terminalSide)
                continue;
            break;
        case CopyRoad::LocalToTerminal:
            // Fields that hold copy expressions are marked HSA_MTXT and so are not shown as data.
            if (!(s->terminalSide || (w & HSA_SS_NOTBLANK)) || (w & (HSA_SS_POS | HSA_MTXT)))
                continue;
            if ((w & HSA_SS_NOTBLANK) && Blank(from, s))
                continue;
            break;
        case CopyRoad::TerminalToHost:
        case CopyRoad::TerminalToLocal:
            // Only modified fields go back, so what was not changed on the terminal leaves the
            // host's and the local text as they are.
            if (!(w & HSA_MDT) || s->terminalSide)
                continue;
            break;
        case CopyRoad::LocalToHost:
            if (s->terminalSide || (w & (HSA_SS_POS | HSA_MTXT)))
                continue;
            break;
        }
        bool cursorGiven = false;
        for (AttributeNode* d = to->attributes; d; d = d->next) {
            if (d->copyRule != s->copyRule)
                continue;
            const uint32_t dw = d->attr;
            switch (road) {
            case CopyRoad::HostToTerminal:
                // Such a destination keeps the set screen's own text when the host sends nothing
                // for it.
                if ((dw & HSA_SS_NOTBLANK) && Blank(from, s))
                    continue;
                if (!CopyData(from, s, to, d))
                    continue;
                // If the host's cursor is in the source field, the terminal's goes to the start of
                // the first destination marked for it; the offset in the field is not kept. With
                // 80 columns, 165 becomes row 3, column 6.
                if (!cursorGiven && (dw & HSA_MTXT) && from->cursor >= DataStart(s) &&
                    from->cursor < DataStart(s) + s->length) {
                    to->cursor = static_cast<uint16_t>(DataStart(d));
                    to->cursorRow = static_cast<uint8_t>(to->cursor / HOST_SCREEN_COLUMNS + 1);
                    to->cursorColumn = static_cast<uint8_t>(to->cursor % HOST_SCREEN_COLUMNS + 1);
                    cursorGiven = true;
                }
                // On a terminal screen these three flags do not mean conditions. They choose which
                // attributes follow the host: blinking, bold and reverse here, then the 0xF8 group
                // with HSA_BCO, then HSA_EN. Without them the set screen's own remain; the colours
                // always come from the host.
                if (dw & HSA_SS_POS)
                    d->attr = (d->attr & ~(HSA_BL | HSA_BO | HSA_RE)) | (w & (HSA_BL | HSA_BO | HSA_RE));
                if (dw & HSA_SS_ALT)
                    d->attr = (d->attr & ~(0xF8u | HSA_BCO)) | (w & (0xF8u | HSA_BCO));
                if (dw & HSA_SS_COND)
                    d->attr = (d->attr & ~HSA_EN) | (w & HSA_EN);
                d->fg = s->fg;
                d->bg = s->bg;
                break;
            case CopyRoad::HostToLocal:
                if (!d->terminalSide || (dw & HSA_SS_POS))
                    continue;
                CopyIntoLocal(from, s, to, d);
                break;
            case CopyRoad::LocalToTerminal:
                if (CopyData(from, s, to, d)) {
                    // Marked as modified because the roads back from the terminal pass over fields
                    // without the mark.
                    d->attr |= HSA_MDT;
                    d->fg = s->fg;
                    d->bg = s->bg;
                }
                break;
            case CopyRoad::TerminalToHost:
            case CopyRoad::LocalToHost:
                if (!IsEntry(d))
                    continue;
                if (CopyData(from, s, to, d)) {
                    d->attr |= HSA_MDT;
                    to->status |= HSR_MDT;
                }
                break;
            case CopyRoad::TerminalToLocal:
                if ((d->terminalSide && !(dw & HSA_SS_NOTBLANK)) || (dw & (HSA_SS_COND | HSA_SS_POS)))
                    continue;
                CopyIntoLocal(from, s, to, d);
                break;
            }
        }
    }
}

// ---- showing and answering ---------------------------------------------------------------------------------

bool Vorn::EnsureSetRecords(VornTerm* term)
{
    // Both records are made once per terminal and then kept, so local data lasts from one host
    // screen to the next. Key -1 stands for no key, which keeps EndOfSetScreens from applying a
    // key map.
    if (!term->setHost) {
        term->setHost = new (std::nothrow) HostScreenRecord();
        if (!term->setHost)
            return false;
        term->setHost->key = -1;
    }
    if (!term->setLocal) {
        term->setLocal = new (std::nothrow) HostScreenRecord();
        if (!term->setLocal)
            return false;
        term->setLocal->key = -1;
        // The local record starts with the fields, expressions and texts of the set's first
        // screen. Without a loaded set it stays empty.
        if (m_loadedSet)
            CopyRecord(term->setLocal, &m_loadedSet->record);
    }
    return true;
}

int Vorn::ShowSetTerminalScreen(VornTerm* term, VornSetScreen* t)
{
    HostScreenRecord* h = term->setHost;
    HostScreenRecord* rec = &m_buffer->record;
    // Works on a copy in the buffer, so the data filled in below does not change the set's own
    // screen.
    if (!CopyRecord(rec, &t->record))
        return 2;
    m_buffer->present = true;
    // Only the first terminal screen for a host screen does this. On later ones it would write the
    // host's data over input already collected in the local record.
    if (!term->setShown)
        CopyRules(h, term->setLocal, CopyRoad::HostToLocal);
    CopyRules(h, rec, CopyRoad::HostToTerminal);
    // Follows the host copy, so the local text wins where both fill the same field.
    CopyRules(term->setLocal, rec, CopyRoad::LocalToTerminal);
    rec->status |= h->status & HSR_BELL;
    term->setShown = t;
    if (!rec->attributes || rec->attributes->position != 0) {
        // Text from the screen's first cell on is fixed text.
        AttributeNode* a = AllocAttributeNode();
        if (a) {
            a->fg = HSR_NO_COLOUR;
            a->bg = HSR_NO_COLOUR;
            a->next = rec->attributes;
            rec->attributes = a;
        }
    }
    return ShowScreen(term);
}

// Completes the host screen from the local record, maps the key and sends the result as the
// response. It is reached after the last terminal screen, or directly for a match that has none.
void Vorn::EndOfSetScreens(VornTerm* term)
{
    HostScreenRecord* h = term->setHost;
    // With no terminal screen shown, the host's data has not reached the local record yet.
    if (!term->setShown)
        CopyRules(h, term->setLocal, CopyRoad::HostToLocal);
    CopyRules(term->setLocal, h, CopyRoad::LocalToHost);
    // The matched screen's key map: "F" then groups of key numbers, a colon and the key they become.
    if (term->setMatch && h->key >= 0) {
        // For "F1 2:7:9", keys 1 and 2 become 7. The 9 has no keys before it and becomes the
        // fallback for all others. The first fitting group and the first fallback count, and a key
        // with neither stays as it is.
        int mapped = -1, fallback = -1;
        for (const AttributeNode* a = term->setMatch->record.attributes; a; a = a->next) {
            if (!(a->attr & HSA_SS_COND) || Cell(&term->setMatch->record, DataStart(a)) != 'F')
                continue;
            uint8_t text[96];
            uint32_t n = 0;
            while (n < sizeof text && n + 1 < a->length) {
                text[n] = Cell(&term->setMatch->record, DataStart(a) + 1 + n);
                ++n;
            }
            const uint8_t* p = text;
            const uint8_t* end = text + n;
            bool listed = false, any = false;
            while (p < end) {
                if (*p == ':') {
                    ++p;
                    const int result = Number(p, end);
                    if (result >= 0 && !any && fallback < 0)
                        fallback = result;
                    if (result >= 0 && listed && mapped < 0)
                        mapped = result;
                    listed = any = false;
                    continue;
                }
                const int key = Number(p, end);
                if (key < 0) {
                    ++p;
                    continue;
                }
                any = true;
                listed = listed || key == h->key;
            }
        }
        if (mapped >= 0)
            h->key = static_cast<int8_t>(mapped);
        else if (fallback >= 0)
            h->key = static_cast<int8_t>(fallback);
    }
    // Both are cleared before the response goes out, so the next host screen starts without a
    // match.
    term->setShown = nullptr;
    term->setMatch = nullptr;
    // A locked host screen is already answered or takes no answer, so nothing is sent.
    if (h->status & HSR_LOCK)
        return;
    if (Monitored(term)) {
        HoldResponse(term, true);
        return;
    }
    h->status |= HSR_LOCK;
    // SendToEmulation gets only the terminal number; the record to send is reached through
    // m_responseScreen, which is set just for the duration of the call.
    m_responseScreen = h;
    if (m_emulation)
        m_emulation->SendToEmulation(term->number);
    m_responseScreen = nullptr;
}

// Returns 1 when the editor has taken the screen, 0 when no terminal screen was put up here, 2
// when a record could not be copied, and otherwise the result of ShowScreen.
int Vorn::ShowSetScreen(VornTerm* term)
{
    HostScreenRecord* h = term->setHost;
    if (Watched(term))
        SendScreenToEditor('h', "", h, nullptr);
    if (Intercepted(term)) {
        // The editor answers the host; the terminal waits on a screen of its own.
        ShowTestScreen(term);
        return 1;
    }
    if (!(term->flags & VT_ONLINE) || (term->flags & VT_PARAM) || (term->qwdMode & 0x01))
        return 0;
    const VornSetScreen* set = (term->qwdMode & 0x80) ? m_editorSet : m_loadedSet;
    VornSetScreen* match = nullptr;
    // The search begins behind the first screen, which is the local record's model. The first
    // match wins, so a special screen has to stand before a more general one.
    for (VornSetScreen* s = set ? set->next : nullptr; s; s = s->next) {
        if (IdentifyScreen(term, s, h) > 0) {
            match = s;
            break;
        }
    }
    term->setMatch = match;
    term->setShown = nullptr;
    // An unidentified screen is shown just as the host sent it, and SetReply then passes the reply
    // back whole.
    if (!match) {
        if (!CopyRecord(&m_buffer->record, h))
            return 2;
        m_buffer->present = true;
        return ShowScreen(term);
    }
    // Stored only after the search, so the Q test compares with the screen matched before this
    // one.
    std::memcpy(term->lastName, match->name, sizeof term->lastName);
    AlignWithMatch(h, match);
    if (match->terminals)
        return ShowSetTerminalScreen(term, match->terminals);
    // A match without terminal screens is answered at once, from the local record, and the
    // terminal shows nothing new.
    EndOfSetScreens(term);
    return 0;
}

void Vorn::SetReply(VornTerm* term)
{
    HostScreenRecord* h = term->setHost;
    // An intercepted terminal's replies answer the editor's own screen, not the host.
    if ((h->status & HSR_LOCK) || Intercepted(term))
        return;
    HostScreenRecord* response = &m_buffer->record;
    if (!term->setMatch) {
        CopyRecord(h, response);
        h->status &= ~HSR_LOCK;
        if (Monitored(term)) {
            HoldResponse(term, false);
            return;
        }
        m_responseScreen = h;
        if (m_emulation)
            m_emulation->SendToEmulation(term->number);
        m_responseScreen = nullptr;
        return;
    }
    // The terminal screen's fields carry their rule numbers from the set.
    const AttributeNode* cursorField = nullptr;
    // The cursor's place is carried over by rule number: the host's cursor goes to the start of
    // its first field with the number of the field the terminal's cursor is in. If that field has
    // no rule, the host's cursor stays.
    for (const AttributeNode* a = response->attributes; a; a = a->next)
        if (a->copyRule && response->cursor >= DataStart(a) && response->cursor < DataStart(a) + a->length)
            cursorField = a;
    if (cursorField) {
        for (const AttributeNode* a = h->attributes; a; a = a->next) {
            if (a->copyRule == cursorField->copyRule) {
                h->cursor = static_cast<uint16_t>(DataStart(a));
                h->cursorRow = static_cast<uint8_t>(h->cursor / HOST_SCREEN_COLUMNS + 1);
                h->cursorColumn = static_cast<uint8_t>(h->cursor % HOST_SCREEN_COLUMNS + 1);
                break;
            }
        }
    }
    CopyRules(response, h, CopyRoad::TerminalToHost);
    CopyRules(response, term->setLocal, CopyRoad::TerminalToLocal);
    h->status |= response->status & HSR_MDT;
    // A negative key means none came with this reply, so one from an earlier terminal screen
    // remains.
    if (response->key >= 0)
        h->key = response->key;
    // The host gets its response only after the last terminal screen; until then each reply brings
    // up the next one.
    VornSetScreen* next = term->setShown ? term->setShown->next : nullptr;
    if (next)
        ShowSetTerminalScreen(term, next);
    else
        EndOfSetScreens(term);
}

// The copyRules chains run through the same nodes as the attribute lists and need no freeing of
// their own. A terminal's setMatch and setShown point into these screens, so they must not be used
// after this.
void Vorn::FreeScreenSet(VornSetScreen** set)
{
    VornSetScreen* host = *set;
    while (host) {
        VornSetScreen* nextHost = host->next;
        VornSetScreen* t = host->terminals;
        while (t) {
            VornSetScreen* nextTerminal = t->next;
            FreeAttributeList(&t->record);
            delete t;
            t = nextTerminal;
        }
        FreeAttributeList(&host->record);
        delete host;
        host = nextHost;
    }
    *set = nullptr;
}
