/*
 * Checks that components stream to the binary object format and convert to text, and that the
 * component model keeps its ownership and naming rules. ComponentText runs an object through
 * WriteComponent and then ObjectBinaryToText. ConvertBytes, Ident and Stream build binary streams
 * by hand so ObjectBinaryToText can be tested alone. TFont, TColumn, TControl and TForm9 publish
 * properties of many value kinds, so one form covers ordinals, enums, sets, strings, floats,
 * nested objects, collections, references and defined properties. Expected text is written with
 * plain newlines and passed through Crlf, because the converter ends each line with CR LF.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/rtl/ComponentFormat.h"
#include <vantrel/platform/rtl/Components.h>
#include "platform/rtl/ObjectText.h"

namespace vantrel {
namespace {

enum class TAlign { alNone, alTop, alClient };
// Registers the enumerator names, so Align is written as an identifier such as alClient and not as
// a number.
VANTREL_ENUM_TYPEINFO(TAlign, alNone, alTop, alClient)
enum class TAnchorKind { akLeft, akTop, akRight, akBottom };
// Set values are bit masks over these enumerators in declaration order, with bit 0 for akLeft; the
// form test sets 0b0101 and gets [akLeft, akRight].
VANTREL_ENUM_TYPEINFO(TAnchorKind, akLeft, akTop, akRight, akBottom)

class TFont : public TPersistent {
    VANTREL_CLASS(TFont, TPersistent)
    static void Publish(TPublished<TFont>& P) {
        P.Property("Name", &TFont::FName, &TFont::FName);
        // Size is written only when it differs from 8, so the form's 10 appears as Font.Size = 10.
        P.Property("Size", &TFont::FSize, &TFont::FSize).Default(8);
    }
    UnicodeString FName;
    int FSize = 8;
};

class TColumn : public TCollectionItem {
    VANTREL_CLASS(TColumn, TCollectionItem)
    static void Publish(TPublished<TColumn>& P) {
        P.Property("Title", &TColumn::FTitle, &TColumn::FTitle);
        // Both columns in the form test keep Width at 64, so an item prints at most its Title, and
        // a column with all defaults prints as an empty item block.
        P.Property("Width", &TColumn::FWidth, &TColumn::FWidth).Default(64);
    }
    UnicodeString FTitle;
    int FWidth = 64;
};

class TControl : public TKXRComponent {
    VANTREL_CLASS(TControl, TKXRComponent)
    static void Publish(TPublished<TControl>& P) {
        // Left declares no default, so it is written even when zero; this is why every expected
        // text in the file has Left = 0.
        P.Property("Left", &TControl::FLeft, &TControl::FLeft);
        P.Property("Align", &TControl::FAlign, &TControl::FAlign).Default(TAlign::alNone);
        // Default(3) is the mask of akLeft and akTop and equals FAnchors' initial value, so
        // Anchors appears only when changed; an empty set is written as [].
        P.SetProperty<TAnchorKind>("Anchors", &TControl::FAnchors, &TControl::FAnchors).Default(3);
        P.Property("Visible", &TControl::FVisible, &TControl::FVisible).Default(true);
        // Caption, like the other string properties here, declares no default, yet an empty value
        // is left out of every expected text.
        P.Property("Caption", &TControl::FCaption, &TControl::FCaption);
        // Published through a getter only; the nested TFont is streamed inside its owner as dotted
        // lines such as Font.Name and Font.Size.
        P.Property("Font", &TControl::Font);
        // An event property is written as a bare method name, OnClick = Form9Click, without
        // quotes.
        P.EventProperty("OnClick", &TControl::FOnClick, &TControl::FOnClick);
        P.Property("ReadOnlyText", &TControl::ReadOnlyText);
    }
    // FFont is mutable so that this const getter can hand out a non-const pointer to it.
    TFont* Font() const { return &FFont; }
    UnicodeString ReadOnlyText() const { return "never streamed"; }

    int FLeft = 0;
    TAlign FAlign = TAlign::alNone;
    int FAnchors = 3;
    bool FVisible = true;
    UnicodeString FCaption;
    mutable TFont FFont;
    UnicodeString FOnClick;
};

class TForm9 : public TControl {
    VANTREL_CLASS(TForm9, TControl)
    static void Publish(TPublished<TForm9>& P) {
        P.Property("Ratio", &TForm9::FRatio, &TForm9::FRatio);
        P.Property("Scale", &TForm9::FScale, &TForm9::FScale);
        P.Property("Price", &TForm9::FPrice, &TForm9::FPrice);
        P.DateTimeProperty("Created", &TForm9::FCreated, &TForm9::FCreated);
        P.Property("Big", &TForm9::FBig, &TForm9::FBig);
        // A char is written as a quoted character, Key = 'Z', and the default 'a' keeps Key out of
        // a fresh form.
        P.Property("Key", &TForm9::FKey, &TForm9::FKey).Default('a');
        // A collection is written even when it is empty, as Columns = <>, unlike every other
        // property of a fresh form.
        P.Property("Columns", &TForm9::Columns);
        // A reference is written by name: Panel1 for a child of the root, Module1.Menu1 for a
        // component owned elsewhere, and not at all when it points at the unnamed root.
        P.Property("PopupMenu", &TForm9::FPopupMenu, &TForm9::FPopupMenu);
    }
    // Defined properties follow all published ones and come before the child objects; each writer
    // runs only when its last argument is true, so an empty FData or FLines writes nothing.
    void DefineProperties(TWriter& AWriter) const override {
        AWriter.DefineBinaryProperty(
            "Data",
            [this](TStream& AStream) {
                // The bytes are written raw, and the text form shows them as hex with 32 bytes per
                // line, so the 40 test bytes take one full line and a line of 8.
                AStream.WriteBuffer(FData.data(), static_cast<std::int64_t>(FData.size()));
            },
            !FData.empty());
        AWriter.DefineProperty(
            "Lines",
            [this](TWriter& AWriter) {
                // The list holds each line as a string followed by an integer 42, so a defined
                // list carries more than one value kind; the text closes the list with ')' after
                // its last item.
                AWriter.WriteListBegin();
                for (const auto& line : FLines) AWriter.WriteString(line);
                AWriter.WriteInteger(42);
                AWriter.WriteListEnd();
            },
            !FLines.empty());
    }
    TCollection* Columns() const { return &FColumns; }

    float FRatio = 0;
    double FScale = 0;
    Currency FPrice;
    TDateTime FCreated = 0;
    std::int64_t FBig = 0;
    char FKey = 'a';
    mutable TCollection FColumns;
    TKXRComponent* FPopupMenu = nullptr;
    std::vector<std::uint8_t> FData;
    std::vector<UnicodeString> FLines;
};

// The binary stream is rewound so the converter reads from its first byte; the text bytes come
// back unchanged, so UTF-8 and a byte order mark stay visible to the tests.
std::string ComponentText(const TKXRComponent& AComponent) {
    TMemoryStream binary;
    WriteComponent(binary, AComponent);
    binary.SetPosition(0);
    TMemoryStream text;
    ObjectBinaryToText(binary, text);
    return std::string(text.Bytes().begin(), text.Bytes().end());
}

// Puts a CR before every LF, so "end\n" becomes "end\r\n"; the expectations are therefore written
// with plain \n.
std::string Crlf(std::string AText) {
    std::string out;
    for (char c : AText) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Names the new component before handing it to AOwner, whose InsertComponent takes ownership and
// returns the stored pointer; the naming test shows that insertion rejects a name already in use.
template <class T> T* Insert(TKXRComponent& AOwner, const char* AName) {
    auto component = std::make_unique<T>();
    component->SetName(AName);
    return AOwner.InsertComponent(std::move(component));
}

TEST(ComponentText, OrdinalsWithoutDeclaredDefaultAreAlwaysWritten) {
    TControl control;
    EXPECT_EQ(ComponentText(control), Crlf("object TControl\n  Left = 0\nend\n"));
    control.SetName("Button1");
    // Once named, the header puts the name before the class, as Button1: TControl.
    EXPECT_EQ(ComponentText(control), Crlf("object Button1: TControl\n  Left = 0\nend\n"));
}

TEST(ComponentText, FormWithNestedChildrenAndEveryValueKind) {
    TForm9 form;
    form.SetName("Form9");
    form.FLeft = -12;
    form.FAlign = TAlign::alClient;
    form.FAnchors = 0b0101;
    form.FVisible = false;
    // The quote, CR, LF and euro sign each leave the quoted run as #code, giving
    // 'It'#39's'#13#10'done '#8364.
    form.FCaption = u"It's\r\ndone €";
    form.FFont.FName = "Mono";
    form.FFont.FSize = 10;
    form.FOnClick = "Form9Click";
    form.SetTag(7);
    form.FRatio = 0.5f;
    form.FScale = 1e20;
    // Currency holds ten-thousandths, so -125000 is written as -12.5 with suffix c, just as the
    // float Ratio gets s and the date Created gets d.
    form.FPrice = Currency{-125000};
    form.FCreated = 45000.25;
    form.FBig = std::int64_t{1} << 40;
    form.FKey = 'Z';
    auto* column = form.FColumns.Add(std::make_unique<TColumn>());
    column->FTitle = "Name";
    form.FColumns.Add(std::make_unique<TColumn>());
    for (int i = 0; i < 40; ++i) form.FData.push_back(static_cast<std::uint8_t>(i));
    form.FLines = {"one", ""};
    auto* panel = Insert<TControl>(form, "Panel1");
    panel->FAlign = TAlign::alTop;
    auto* button = Insert<TControl>(*panel, "Button1");
    button->FLeft = 8;
    button->FCaption = "OK";
    form.FPopupMenu = panel;
    Insert<TControl>(form, "Label1")->FAnchors = 0;

    // Properties come base class first (Tag, then TControl's, then TForm9's), then the defined
    // Data and Lines, then the child objects in insertion order, each nested two spaces deeper.
    EXPECT_EQ(ComponentText(form),
              Crlf("object Form9: TForm9\n"
                   "  Tag = 7\n"
                   "  Left = -12\n"
                   "  Align = alClient\n"
                   "  Anchors = [akLeft, akRight]\n"
                   "  Visible = False\n"
                   "  Caption = 'It'#39's'#13#10'done '#8364\n"
                   "  Font.Name = 'Mono'\n"
                   "  Font.Size = 10\n"
                   "  OnClick = Form9Click\n"
                   "  Ratio = 0.5s\n"
                   "  Scale = 1E20\n"
                   "  Price = -12.5c\n"
                   "  Created = 45000.25d\n"
                   "  Big = 1099511627776\n"
                   "  Key = 'Z'\n"
                   "  Columns = <\n"
                   "    item\n"
                   "      Title = 'Name'\n"
                   "    end\n"
                   "    item\n"
                   "    end>\n"
                   "  PopupMenu = Panel1\n"
                   "  Data = {\n"
                   "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
                   "    2021222324252627}\n"
                   "  Lines = (\n"
                   "    'one'\n"
                   "    ''\n"
                   "    42)\n"
                   "  object Panel1: TControl\n"
                   "    Left = 0\n"
                   "    Align = alTop\n"
                   "    object Button1: TControl\n"
                   "      Left = 8\n"
                   "      Caption = 'OK'\n"
                   "    end\n"
                   "  end\n"
                   "  object Label1: TControl\n"
                   "    Left = 0\n"
                   "    Anchors = []\n"
                   "  end\n"
                   "end\n"));
}

TEST(ComponentText, LongStringsAreCutIntoPiecesOf64) {
    TControl control;
    const std::string piece(64, 'x');
    struct Row {
        std::string Caption;
        std::string Expected;
    };
    // A value of exactly 64 characters stays on one line; a longer one moves to following lines in
    // 64-character pieces joined by +, and the trailing quote becomes its own #39 piece.
    const Row rows[] = {
        {piece, "  Caption = '" + piece + "'\n"},
        {piece + "y", "  Caption =\n    '" + piece + "' +\n    'y'\n"},
        {piece + piece + "'",
         "  Caption =\n    '" + piece + "' +\n    '" + piece + "' +\n    #39\n"},
    };
    // The same control is reused, so only Caption changes between rows.
    for (const Row& row : rows) {
        control.FCaption = row.Caption;
        EXPECT_EQ(ComponentText(control),
                  Crlf("object TControl\n  Left = 0\n" + row.Expected + "end\n"));
    }
}

TEST(ComponentText, LongStringsInListsStayAtTheirLevel) {
    TForm9 form;
    // The 70 characters split into 64 and 6, and the continuation keeps the list item's four-space
    // indent instead of moving deeper.
    form.FLines = {UnicodeString(std::string(70, 'a'))};
    EXPECT_EQ(ComponentText(form),
              Crlf("object TForm9\n  Left = 0\n  Columns = <>\n  Lines = (\n    '" +
                   std::string(64, 'a') + "' +\n    'aaaaaa'\n    42)\nend\n"));
}

TEST(ComponentText, ByteOrderMarkOnlyForNonAsciiNames) {
    TControl control;
    // The non-ASCII name makes the text start with the UTF-8 byte order mark and spell the name in
    // UTF-8, while the caption's ä is still written as #228.
    control.SetName(u"Knöpfchen");
    control.FCaption = u"ä";
    EXPECT_EQ(ComponentText(control),
              "\xEF\xBB\xBF" +
                  Crlf("object Kn\xC3\xB6pfchen: TControl\n  Left = 0\n  Caption = #228\nend\n"));
    // With an ASCII name the mark is gone although the caption still holds ä, so only names bring
    // in the mark.
    control.SetName("Plain");
    EXPECT_EQ(ComponentText(control).substr(0, 6), "object");
}

TEST(ComponentText, NotStoredReadOnlyAndDefaultPropertiesAreLeftOut) {
    TForm9 form;
    form.SetName("Form9");
    // Name is not stored, ReadOnlyText has no setter, Tag and Key hold their defaults.
    EXPECT_EQ(ComponentText(form), Crlf("object Form9: TForm9\n  Left = 0\n  Columns = <>\nend\n"));
}

TEST(ComponentText, ReferencesOutsideTheRootAreQualifiedByTheirOwner) {
    // Menu1 is owned by a different root, so the form's reference to it must be qualified with its
    // owner's name.
    TKXRComponent module;
    module.SetName("Module1");
    auto* menu = Insert<TKXRComponent>(module, "Menu1");
    TForm9 form;
    form.FPopupMenu = menu;
    EXPECT_NE(ComponentText(form).find("  PopupMenu = Module1.Menu1\r\n"), std::string::npos);
    form.FPopupMenu = &form;
    EXPECT_EQ(ComponentText(form).find("PopupMenu"), std::string::npos); // the root has no name
}

// Writes hand-made bytes into a stream and converts them directly, without WriteComponent, so
// unusual or malformed streams can be tried.
std::string ConvertBytes(const std::vector<std::uint8_t>& ABytes) {
    TMemoryStream binary;
    binary.WriteBuffer(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
    binary.SetPosition(0);
    TMemoryStream text;
    ObjectBinaryToText(binary, text);
    return std::string(text.Bytes().begin(), text.Bytes().end());
}

// Builds a length-prefixed name from four prefix bytes, with the length in the first, followed by
// the characters; Ident("TA") gives {2, 0, 0, 0, 'T', 'A'}, and an empty name is the four zero
// bytes alone.
std::vector<std::uint8_t> Ident(const std::string& AText) {
    std::vector<std::uint8_t> bytes(4 + AText.size(), 0);
    bytes[0] = static_cast<std::uint8_t>(AText.size());
    std::copy(AText.begin(), AText.end(), bytes.begin() + 4);
    return bytes;
}

// Puts the VCS1 signature in front of the parts, which are joined in argument order.
std::vector<std::uint8_t> Stream(std::initializer_list<std::vector<std::uint8_t>> AParts) {
    std::vector<std::uint8_t> bytes{'V', 'C', 'S', '1'};
    for (const auto& part : AParts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// Besides object, the converter must render inherited and inline headers and a bracketed position,
// here for a child nested inside the root.
TEST(ObjectText, HeadersOfInheritedInlineAndPositionedComponents) {
    const std::vector<std::uint8_t> none = Ident("");
    EXPECT_EQ(ConvertBytes(Stream({{0xF1},
                                   Ident("TForm2"),
                                   Ident("Form2"),
                                   none,
                                   {0xF6, 3, 0, 0, 0},
                                   Ident("TFrame1"),
                                   Ident("Frame1"),
                                   none,
                                   {0},
                                   {0}})),
              Crlf("inherited Form2: TForm2\n  inline Frame1: TFrame1 [3]\n  end\nend\n"));
}

TEST(ObjectText, InvalidStreamsRaiseReadErrors) {
    const std::vector<std::uint8_t> none = Ident("");
    // Each row breaks the stream somewhere different: another signature, wrong bytes where a
    // header or value is expected, an oversized name length, or a stream that stops early. Every
    // row must end in EReadError and not in partial text.
    const std::vector<std::vector<std::uint8_t>> rows = {
        {'T', 'P', 'F', '0', 0xF0},
        Stream({{0x00}}),
        Stream({{0xF0}, Ident("TA"), Ident("A"), Ident("P"), {0x7F}}),
        Stream({{0xF0}, {0xFF, 0xFF, 0xFF, 0x7F}}),
        Stream({{0xF0}, Ident("TA"), Ident("A"), Ident("P"), {0x0E, 0x09}}),
        Stream({{0xF0}, Ident("TA"), Ident("A"), none}),
    };
    for (const auto& bytes : rows) EXPECT_THROW(ConvertBytes(bytes), EReadError);
}

TEST(ObjectText, FloatRenderings) {
    struct Row {
        std::vector<std::uint8_t> Value;
        const char* Text;
    };
    // Puts a tag byte in front of the eight bytes of d exactly as the host stores them.
    auto doubleBytes = [](std::uint8_t tag, double d) {
        std::vector<std::uint8_t> bytes{tag};
        std::uint8_t raw[8];
        std::memcpy(raw, &d, 8);
        bytes.insert(bytes.end(), raw, raw + 8);
        return bytes;
    };
    // Plain floats print with up to 15 significant digits and switch to E notation for small
    // magnitudes; currency rows are 64-bit counts of ten-thousandths, so 10000 gives 1c and 1
    // gives 0.0001c.
    const Row rows[] = {
        {doubleBytes(4, 0.00001), "1E-5"},
        {doubleBytes(4, 1.0 / 3), "0.333333333333333"},
        {doubleBytes(4, -2.5), "-2.5"},
        {doubleBytes(7, 45000), "45000d"},
        {{6, 0x10, 0x27, 0, 0, 0, 0, 0, 0}, "1c"},
        {{6, 0x01, 0, 0, 0, 0, 0, 0, 0}, "0.0001c"},
        {{5, 0xCD, 0xCC, 0xCC, 0x3D}, "0.1s"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ConvertBytes(Stream(
                      {{0xF0}, Ident("TA"), Ident(""), Ident("V"), row.Value, Ident(""), {0}})),
                  Crlf(std::string("object TA\n  V = ") + row.Text + "\nend\n"));
    }
}

// ---- the component model ----

TEST(Component, NamesMustBeIdentifiersAndUniqueInTheOwner) {
    TKXRComponent owner;
    auto* first = Insert<TKXRComponent>(owner, "Edit1");
    // A leading digit, spaces, dots, quotes and line breaks are each rejected with the same
    // message, which quotes the name.
    for (const char* bad : {"1Edit", "Edit 1", "Edit.1", "it's", "a\r\nb"}) {
        try {
            first->SetName(bad);
            FAIL() << bad;
        } catch (const EComponentError& e) {
            EXPECT_EQ(e.Message(), "'" + std::string(bad) + "' is not a valid component name");
        }
    }
    auto* second = Insert<TKXRComponent>(owner, "Edit2");
    try {
        // Uniqueness ignores case, so EDIT1 clashes with Edit1.
        second->SetName("EDIT1");
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message(), "A component named EDIT1 already exists");
    }
    // All of these are accepted: a case variant of the component's own name, an empty name, and a
    // name with a leading underscore and a non-ASCII letter.
    second->SetName("edit2");
    second->SetName("");
    second->SetName(u"_Grün2");
    auto duplicate = std::make_unique<TKXRComponent>();
    duplicate->SetName("edit1");
    // A duplicate name also fails on insertion, and the failed insert leaves the count at 2.
    EXPECT_THROW(owner.InsertComponent(std::move(duplicate)), EComponentError);
    EXPECT_EQ(owner.ComponentCount(), 2);
    // Lookup also ignores case, and it returns nullptr when nothing matches.
    EXPECT_EQ(owner.FindComponent("EDIT1"), first);
    EXPECT_EQ(owner.FindComponent("Missing"), nullptr);
}

TEST(Component, OwnerFreesItsComponentsLastFirst) {
    // Static because a local class cannot use the enclosing function's automatic variables; it is
    // cleared first in case the test body runs again.
    static std::vector<std::string> freed;
    struct TTracked : TKXRComponent {
        ~TTracked() override { freed.push_back(Name().ToUtf8()); }
    };
    freed.clear();
    {
        TKXRComponent owner;
        Insert<TTracked>(owner, "A");
        Insert<TTracked>(*Insert<TTracked>(owner, "B"), "C");
        // Removing gives ownership back and clears Owner; removing the same component a second
        // time finds nothing and returns nullptr.
        std::unique_ptr<TKXRComponent> released = owner.RemoveComponent(owner.Components(0));
        EXPECT_EQ(released->Owner(), nullptr);
        EXPECT_EQ(owner.ComponentCount(), 1);
        EXPECT_EQ(owner.RemoveComponent(released.get()), nullptr);
        // Reinsertion appends, so A now sits behind B at index 1.
        owner.InsertComponent(std::move(released));
        EXPECT_EQ(owner.Components(1)->Name(), "A");
        EXPECT_EQ(owner.Components(1)->Owner(), &owner);
        EXPECT_THROW(owner.Components(2), EListError);
    }
    // A was reinserted last and is freed first; B is logged before its own child C.
    EXPECT_EQ(freed, (std::vector<std::string>{"A", "B", "C"}));
}

TEST(Component, CollectionItemsKnowTheirPlace) {
    TCollection collection;
    auto* a = collection.Add(std::make_unique<TColumn>());
    auto* b = collection.Add(std::make_unique<TColumn>());
    EXPECT_EQ(a->Collection(), &collection);
    EXPECT_EQ(b->Index(), 1);
    // Deleting shifts the later items down, so b's index drops from 1 to 0.
    collection.Delete(0);
    EXPECT_EQ(b->Index(), 0);
    EXPECT_EQ(collection.Count(), 1);
    EXPECT_THROW(collection.Items(1), EListError);
    EXPECT_THROW(collection.Delete(-1), EListError);
    // An item that belongs to no collection reports -1.
    EXPECT_EQ(TColumn().Index(), -1);
}

TEST(Component, StreamingErrorsReachTheCaller) {
    struct TFailing : TKXRComponent {
        VANTREL_CLASS(TFailing, TKXRComponent)
        static void Publish(TPublished<TFailing>& P) {
            P.Property("Broken", &TFailing::Broken, &TFailing::SetBroken);
        }
        // The getter throws, so the test shows the exception leaves WriteComponent with its own
        // type and is neither swallowed nor wrapped.
        int Broken() const { throw std::runtime_error("getter failed"); }
        void SetBroken(int) {}
    };
    TFailing component;
    TMemoryStream binary;
    EXPECT_THROW(WriteComponent(binary, component), std::runtime_error);
}

} // namespace
} // namespace vantrel
