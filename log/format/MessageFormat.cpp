#include "log/format/MessageFormat.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/system/ThreadObject.h"

namespace vantrel::receiver {
namespace {

// Writes value as exactly `width` decimal digits at p.
void PutDigits(char* p, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

template <typename T> void AppendNumber(std::string& out, T value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void AppendGuid(std::string& out, const TGUID& g) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::uint8_t b[16];
    g.ToBytes(b);
    // Registry form: the first three parts as numbers, then the eight bytes in order.
    static constexpr int Order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    char text[38];
    char* p = text;
    *p++ = '{';
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) *p++ = '-';
        *p++ = Hex[b[Order[i]] >> 4];
        *p++ = Hex[b[Order[i]] & 15];
    }
    *p = '}';
    out.append(text, sizeof text);
}

void AppendPadded(std::string& out, std::string_view text, std::size_t width) {
    out += text;
    if (text.size() < width) out.append(width - text.size(), ' ');
}

// A string, or null for a date-time that is not one.
void AppendJsonDateTime(std::string& out, TDateTime value) {
    out += '"';
    if (AppendDateTime(out, value, 'T')) {
        out += '"';
    } else {
        out.pop_back();
        out += "null";
    }
}

const char* LevelColour(std::uint32_t level) {
    switch (LevelBandOf(level)) {
    case TKXRLevelBand::Fatal: return "\x1b[1;31m";
    case TKXRLevelBand::Error: return "\x1b[31m";
    case TKXRLevelBand::Warning: return "\x1b[33m";
    case TKXRLevelBand::Trace: return "\x1b[2m";
    case TKXRLevelBand::Debug:
    case TKXRLevelBand::Information: break;
    }
    return nullptr;
}

// Length of the UTF-8 sequence that starts with b (1 for a stray byte).
std::size_t SequenceLength(unsigned char b) {
    if (b >= 0xF0) return 4;
    if (b >= 0xE0) return 3;
    if (b >= 0xC0) return 2;
    return 1;
}

} // namespace

bool AppendDateTime(std::string& out, TDateTime AValue, char separator) {
    // Messages come in bursts stamped with the same millisecond, and their sent and received
    // times alternate: the last two texts are kept.
    struct TCached {
        TDateTime Value = std::numeric_limits<double>::quiet_NaN();
        char Text[24] = "YYYY-MM-DD?hh:mm:ss.mmm";
    };
    thread_local TCached cache[2];
    thread_local int next = 0;
    TCached* hit = cache[0].Value == AValue   ? &cache[0]
                   : cache[1].Value == AValue ? &cache[1]
                                              : nullptr;
    if (!hit) {
        const auto p = DecodeDateTime(AValue);
        if (!p) return false;
        hit = &cache[next];
        next ^= 1;
        PutDigits(hit->Text, static_cast<unsigned>(p->Year), 4);
        PutDigits(hit->Text + 5, static_cast<unsigned>(p->Month), 2);
        PutDigits(hit->Text + 8, static_cast<unsigned>(p->Day), 2);
        PutDigits(hit->Text + 11, static_cast<unsigned>(p->Hour), 2);
        PutDigits(hit->Text + 14, static_cast<unsigned>(p->Minute), 2);
        PutDigits(hit->Text + 17, static_cast<unsigned>(p->Second), 2);
        PutDigits(hit->Text + 20, static_cast<unsigned>(p->Millisecond), 3);
        hit->Value = AValue;
    }
    hit->Text[10] = separator;
    out.append(hit->Text, 23);
    return true;
}

std::string_view MessageTypeName(std::uint8_t AType) {
    static constexpr std::string_view Names[] = {"control", "data", "flow", "watch"};
    return AType < 4 ? Names[AType] : std::string_view();
}

namespace {

constexpr char Hex[] = "0123456789abcdef";

// Most bytes an escape or a character takes for one input code unit.
constexpr std::size_t MaxPerUnit = 6;

// Characters that change how the text around them is shown without showing themselves: the
// bidirectional marks, embeddings, overrides and isolates, and the line and paragraph separators.
bool IsLayoutControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// JSON's escape of a control character (C0, DEL, C1), quote or backslash, written at p; false
// for any other character.
struct TJsonEscape {
    bool operator()(char*& p, char32_t c) const {
        if (((c >= 0x20 && c < 0x7F) || c >= 0xA0) && c != '"' && c != '\\') return false;
        *p++ = '\\';
        switch (c) {
        case '"': *p++ = '"'; break;
        case '\\': *p++ = '\\'; break;
        case '\n': *p++ = 'n'; break;
        case '\r': *p++ = 'r'; break;
        case '\t': *p++ = 't'; break;
        case '\b': *p++ = 'b'; break;
        case '\f': *p++ = 'f'; break;
        default:
            *p++ = 'u';
            *p++ = '0';
            *p++ = '0';
            *p++ = Hex[c >> 4];
            *p++ = Hex[c & 15];
        }
        return true;
    }
};

// A visible escape of a C0 or C1 control character, DEL or layout control, written at p; false
// for any other character.
struct TPrintableEscape {
    bool operator()(char*& p, char32_t c) const {
        if (((c >= 0x20 && c < 0x7F) || c >= 0xA0) && !IsLayoutControl(c)) return false;
        *p++ = '\\';
        if (c >= 0x100) {
            *p++ = 'u';
            for (int shift = 12; shift >= 0; shift -= 4) *p++ = Hex[(c >> shift) & 15];
            return true;
        }
        if (c == '\n' || c == '\r' || c == '\t') {
            *p++ = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
            return true;
        }
        if (c < 0x80) {
            *p++ = 'x';
        } else {
            *p++ = 'u';
            *p++ = '0';
            *p++ = '0';
        }
        *p++ = Hex[c >> 4];
        *p++ = Hex[c & 15];
        return true;
    }
};

// Collects output on the stack and appends it in blocks: text fields of every message pass
// through here, and appending character by character costs more than the conversion.
class TBlockWriter {
public:
    explicit TBlockWriter(std::string& out) : FOut(out) {}
    ~TBlockWriter() { FOut.append(FBuffer, static_cast<std::size_t>(P - FBuffer)); }
    /// Makes room for one more character or escape at P.
    void Room() {
        if (P > FBuffer + sizeof FBuffer - 2 * MaxPerUnit) {
            FOut.append(FBuffer, static_cast<std::size_t>(P - FBuffer));
            P = FBuffer;
        }
    }
    char* P = FBuffer;

private:
    std::string& FOut;
    char FBuffer[1024];
};

// Copies UTF-8 text, passing each character below U+00A0 and each layout control to escape first.
template <typename Escape>
void AppendEscaped(std::string& out, std::string_view utf8, Escape escape) {
    TBlockWriter w(out);
    for (std::size_t i = 0; i < utf8.size();) {
        w.Room();
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            if (!escape(w.P, c)) *w.P++ = static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t n = std::min(SequenceLength(c), utf8.size() - i);
        // U+0080 to U+009F are C2 80 to C2 9F; the layout controls are two or three bytes long.
        char32_t code = 0;
        if (n == 2)
            code = ((c & 0x1Fu) << 6) | (utf8[i + 1] & 0x3Fu);
        else if (n == 3)
            code = ((c & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3Fu);
        if (!((code < 0xA0 || IsLayoutControl(code)) && code >= 0x80 && escape(w.P, code))) {
            for (std::size_t k = 0; k < n; ++k) *w.P++ = utf8[i + k];
        }
        i += n;
    }
}

// Converts UTF-16 text to UTF-8 (an unpaired surrogate as U+FFFD), passing each character
// below U+00A0 and each layout control to escape first.
template <typename Escape>
void AppendEscaped(std::string& out, std::u16string_view text, Escape escape) {
    TBlockWriter w(out);
    for (std::size_t i = 0; i < text.size(); ++i) {
        w.Room();
        char*& p = w.P;
        char32_t c = text[i];
        if (c < 0x80) {
            if (!escape(p, c)) *p++ = static_cast<char>(c);
            continue;
        }
        if ((c < 0xA0 || IsLayoutControl(c)) && escape(p, c)) continue;
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
            else
                c = 0xFFFD;
        }
        if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
}

template <typename Text> void AppendJson(std::string& out, Text text) {
    out += '"';
    AppendEscaped(out, text, TJsonEscape());
    out += '"';
}

} // namespace

void AppendJsonString(std::string& out, std::string_view utf8) { AppendJson(out, utf8); }
void AppendJsonString(std::string& out, std::u16string_view text) { AppendJson(out, text); }
void AppendPrintable(std::string& out, std::string_view utf8) {
    AppendEscaped(out, utf8, TPrintableEscape());
}
void AppendPrintable(std::string& out, std::u16string_view text) {
    AppendEscaped(out, text, TPrintableEscape());
}

namespace {

// The session, computer, user and application keys. They are the same for every message of a
// session, so the text made for the last message is used again while they stay the same.
void AppendJsonOrigin(std::string& out, const TKXRLogMessage& m) {
    struct TCached {
        std::u16string Session, Computer, User, App;
        std::string Json;
    };
    TCached& cache = ThreadObject<TCached>();
    if (cache.Json.empty() || m.SessionName().u16() != cache.Session ||
        m.ComputerName().u16() != cache.Computer || m.UserName().u16() != cache.User ||
        m.AppName().u16() != cache.App) {
        cache.Session = m.SessionName().u16();
        cache.Computer = m.ComputerName().u16();
        cache.User = m.UserName().u16();
        cache.App = m.AppName().u16();
        cache.Json = ",\"session\":";
        AppendJsonString(cache.Json, std::u16string_view(cache.Session));
        cache.Json += ",\"computer\":";
        AppendJsonString(cache.Json, std::u16string_view(cache.Computer));
        cache.Json += ",\"user\":";
        AppendJsonString(cache.Json, std::u16string_view(cache.User));
        cache.Json += ",\"app\":";
        AppendJsonString(cache.Json, std::u16string_view(cache.App));
    }
    out += cache.Json;
}

} // namespace

void AppendJsonLine(std::string& out, TKXRLogMessage& m, const std::string* payloadFile) {
    const std::uint8_t type = m.MessageType();
    const std::u16string_view title = m.Title();
    // The title splits at its first "=", as MessageName and MessageValue do.
    const std::size_t eq = title.find(u'=');
    out += "{\"type\":";
    AppendNumber(out, static_cast<unsigned>(type));
    out += ",\"type_name\":";
    AppendJsonString(out, MessageTypeName(type));
    out += ",\"subtype\":\"";
    AppendGuid(out, m.MessageSubType().AsGUID());
    out += "\",\"subtype_name\":";
    AppendJsonString(out, SubtypeName(m.MessageSubType().AsGUID()));
    out += ",\"level\":";
    AppendNumber(out, m.LogLevel());
    out += ",\"level_name\":";
    AppendJsonString(out, BuiltInLevelName(m.LogLevel()));
    out += ",\"process_id\":";
    AppendNumber(out, m.ProcessId());
    out += ",\"thread_id\":";
    AppendNumber(out, m.ThreadId());
    out += ",\"sent\":";
    AppendJsonDateTime(out, m.DateTimeSent());
    out += ",\"received\":";
    AppendJsonDateTime(out, m.DateTimeReceived());
    out += ",\"color\":";
    AppendNumber(out, m.BackgroundColor());
    AppendJsonOrigin(out, m);
    out += ",\"title\":";
    AppendJsonString(out, title);
    out += ",\"name\":";
    AppendJsonString(out, eq == title.npos ? std::u16string_view() : title.substr(0, eq));
    out += ",\"value\":";
    AppendJsonString(out, eq == title.npos ? title : title.substr(eq + 1));
    out += ",\"payload_size\":";
    AppendNumber(out, m.Storage().Size());
    out += ",\"payload_file\":";
    if (payloadFile)
        AppendJsonString(out, std::string_view(*payloadFile));
    else
        out += "null";
    if (const TKXRLogSourceLocation& at = m.SourceLocation(); !at.File.empty()) {
        out += ",\"file\":";
        AppendJsonString(out, std::string_view(at.File));
        out += ",\"line\":";
        AppendNumber(out, at.Line);
        out += ",\"function\":";
        AppendJsonString(out, std::string_view(at.Function));
    }
    out += "}\n";
}

void AppendTextLine(std::string& out, TKXRLogMessage& m, const TTextStyle& style,
                    std::string_view payloadSummary) {
    const char* colour = style.Colour ? LevelColour(m.LogLevel()) : nullptr;
    if (colour) out += colour;
    if (!AppendDateTime(out, m.DateTimeSent(), ' ')) out += "(no valid time)        ";
    out += ' ';
    if (const auto level = BuiltInLevelName(m.LogLevel()); !level.empty())
        AppendPadded(out, level, 11);
    else
        AppendPadded(out, std::to_string(m.LogLevel()), 11);
    out += ' ';
    AppendPrintable(out, m.SessionName());
    out += ' ';
    if (const auto type = MessageTypeName(m.MessageType()); !type.empty())
        AppendPadded(out, type, 7);
    else
        AppendPadded(out, std::to_string(static_cast<unsigned>(m.MessageType())), 7);
    out += ' ';
    if (const auto subtype = SubtypeName(m.MessageSubType().AsGUID()); !subtype.empty())
        AppendPadded(out, subtype, 19);
    else
        AppendGuid(out, m.MessageSubType().AsGUID());
    out += ' ';
    out.append(static_cast<std::size_t>(2 * std::max(style.Indent, 0)), ' ');
    AppendPrintable(out, m.Title());
    if (const TKXRLogSourceLocation& at = m.SourceLocation(); !at.File.empty()) {
        out += "  [";
        AppendPrintable(out, std::string_view(at.File));
        out += ':';
        AppendNumber(out, at.Line);
        out += ']';
    }
    if (!payloadSummary.empty()) {
        out += "  (";
        AppendNumber(out, m.Storage().Size());
        out += " bytes: ";
        AppendPrintable(out, payloadSummary);
        out += ')';
    }
    if (colour) out += "\x1b[0m";
    out += '\n';
}

void AppendRule(std::string& out, char fill, std::string_view label, bool colour) {
    constexpr std::size_t Width = 72;
    if (colour) out += "\x1b[36m";
    std::size_t used = 0;
    if (!label.empty()) {
        out.append(4, fill);
        out += ' ';
        out += label;
        out += ' ';
        used = label.size() + 6;
    }
    out.append(used < Width ? Width - used : 4, fill);
    if (colour) out += "\x1b[0m";
    out += '\n';
}

} // namespace vantrel::receiver
