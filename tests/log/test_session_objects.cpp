// SendObject, SendProperty and SendComponentAsText of the general session.
#include <gtest/gtest.h>

#include <stdexcept>

#include "SessionTest.h"
#include "log/session/KXRIniCtrl.h"
#include "platform/SettingsFixture.h"
#include <vantrel/platform/rtl/Components.h>
#include "support/TempDir.h"

namespace vantrel {
namespace {

// Tests how the general session writes published properties. SendObject writes an object as an INI
// section, leaving out defaults, unstored and read-only values, and starts from the default INI
// file when one exists. SendProperty sends one property, looked up by name, as a number, enum,
// set, string or nested object message. SendComponentAsText writes a component and its children as
// indented text. The test classes declare their properties in static Publish methods, with Default
// and Stored rules. The fixture gives each test its own Windows directory, so no INI file exists
// unless a test writes one.
enum class TMode { moFirst, moSecond, moThird };
VANTREL_ENUM_TYPEINFO(TMode, moFirst, moSecond, moThird)

/// The object of the documented example: exactly these four published properties.
class TExample : public TPersistent {
    VANTREL_CLASS(TExample, TPersistent)
    static void Publish(TPublished<TExample>& P) {
        P.Property("Count", &TExample::FCount, &TExample::FCount);
        P.Property("Active", &TExample::FActive, &TExample::FActive).Default(true);
        // Caption is never set in the tests that use this class, and its empty value does not
        // appear in the expected payloads.
        P.Property("Caption", &TExample::FCaption, &TExample::FCaption);
        P.Property("Ratio", &TExample::FRatio, &TExample::FRatio);
    }
    int FCount = 3;
    bool FActive = true;
    UnicodeString FCaption;
    double FRatio = 0.5;
};

class TFontLike : public TPersistent {
    VANTREL_CLASS(TFontLike, TPersistent)
    static void Publish(TPublished<TFontLike>& P) {
        P.Property("Name", &TFontLike::FName, &TFontLike::FName);
        // The declared default is 8 but the value is 10, so Size is always written.
        P.Property("Size", &TFontLike::FSize, &TFontLike::FSize).Default(8);
    }
    UnicodeString FName = "Mono";
    int FSize = 10;
};

/// One property of every kind the declarations know.
class TRich : public TPersistent {
    VANTREL_CLASS(TRich, TPersistent)
    static void Publish(TPublished<TRich>& P) {
        // The declared default is 0, so only a nonzero Tag is written. The object test sets it to
        // −7.
        P.Property("Tag", &TRich::FTag, &TRich::FTag).Default(0);
        P.Property("Active", &TRich::FActive, &TRich::FActive).Default(true);
        P.Property("Mode", &TRich::FMode, &TRich::FMode).Default(TMode::moFirst);
        P.SetProperty<TMode>("Modes", &TRich::FModes, &TRich::FModes).Default(0);
        P.Property("Letter", &TRich::FLetter, &TRich::FLetter);
        P.Property("Wide", &TRich::FWide, &TRich::FWide);
        P.Property("Big", &TRich::FBig, &TRich::FBig);
        P.Property("Ratio", &TRich::FRatio, &TRich::FRatio);
        P.Property("Price", &TRich::FPrice, &TRich::FPrice);
        P.Property("Caption", &TRich::FCaption, &TRich::FCaption);
        P.Property("Utf8", &TRich::FUtf8, &TRich::FUtf8);
        P.Property("Font", &TRich::FFont, &TRich::FFont);
        P.EventProperty("OnChange", &TRich::FOnChange, &TRich::FOnChange);
        // Declared with a getter only. SendObject skips it, but SendProperty still reports its
        // value, 99.
        P.Property("ReadOnly", &TRich::ReadOnly);
        // Stored(false) keeps Hidden out of SendObject's output whatever its value.
        P.Property("Hidden", &TRich::FHidden, &TRich::FHidden).Stored(false);
        // Written only while IsSometimesStored holds, that is, while FSometimes is above 0. It
        // starts at −1 and is therefore skipped until a test sets it.
        P.Property("Sometimes", &TRich::FSometimes, &TRich::FSometimes)
            .Stored(&TRich::IsSometimesStored);
        P.Property("Minimum", &TRich::FMinimum, &TRich::FMinimum);
    }
    int ReadOnly() const { return 99; }
    bool IsSometimesStored() const { return FSometimes > 0; }

    int FTag = 0;
    bool FActive = true;
    TMode FMode = TMode::moFirst;
    int FModes = 0;
    char FLetter = 'A';
    char16_t FWide = u'w';
    std::int64_t FBig = std::int64_t{1} << 40;
    double FRatio = 0;
    Currency FPrice;
    UnicodeString FCaption;
    std::string FUtf8;
    // Starts null. Sending the Font property of a fresh TRich therefore gives an object message
    // with an empty payload.
    TFontLike* FFont = nullptr;
    UnicodeString FOnChange = "RichChange";
    int FHidden = 5;
    int FSometimes = -1;
    int FMinimum = 1;
};

class SessionObjectsTest : public test::BasicSessionTest<test::PointDecimalsTest> {
protected:
    test::TempWindowsDir FWindows; // no default INI file unless a test writes one
};

using test::Payload;

TEST_F(SessionObjectsTest, SendObjectWritesTheDocumentedExample) {
    TExample example;
    Session().SendObject("Obj1", &example);
    TKXRLogMessage& message = Single();
    EXPECT_EQ(message.Title(), "Object=Obj1");
    EXPECT_EQ(message.MessageType(), mtDataMessage);
    EXPECT_TRUE(message.MessageSubType().Equal(stIniProperties));
    EXPECT_EQ(message.LogLevel(), KXRLogLevelDebug->Value());
    // Active equals its declared default, and Caption is empty, so only Count and Ratio are
    // written, each followed by CRLF, with a blank line ending the section.
    EXPECT_EQ(Payload(message), "[Obj1]\r\nCount=3\r\nRatio=0.5\r\n\r\n");

    Clear();
    example.FActive = false;
    Session().SendObject(KXRLogLevelWarning, "Obj1", &example);
    EXPECT_EQ(Single().LogLevel(), KXRLogLevelWarning->Value());
    // Once Active differs from its default it is written as 0, in declaration order between Count
    // and Ratio.
    EXPECT_EQ(Payload(Single()), "[Obj1]\r\nCount=3\r\nActive=0\r\nRatio=0.5\r\n\r\n");
}

TEST_F(SessionObjectsTest, SendObjectWritesEachKindByItsRule) {
    TRich rich;
    TFontLike font;
    rich.FTag = -7;
    rich.FMode = TMode::moThird;
    rich.FModes = 0b101;
    rich.FRatio = 13;
    rich.FPrice = Currency{125000};
    rich.FCaption = "a=b";
    rich.FUtf8 = "x";
    rich.FFont = &font;
    rich.FSometimes = 2;
    rich.FMinimum = INT32_MIN;
    // The expected values show: Mode as its ordinal 2; Modes as the bit value 5; Letter as its
    // character code 65; Ratio 13 with no decimals; Currency{125000} as 12.5; Caption "a=b"
    // written unescaped.
    Session().SendObject("Rich", &rich);
    // Wide characters, 64-bit integers, objects and events never; read-only and not-stored
    // properties are skipped; Minimum declares no default, so even the marker value counts.
    EXPECT_EQ(Payload(Single()),
              "[Rich]\r\nTag=-7\r\nMode=2\r\nModes=5\r\nLetter=65\r\nRatio=13\r\nPrice=12.5\r\n"
              "Caption=a=b\r\nUtf8=x\r\nSometimes=2\r\nMinimum=-2147483648\r\n\r\n");
}

TEST_F(SessionObjectsTest, SendObjectNamesABlankSectionCommon) {
    TExample example;
    // An empty or all-blank name gives a section named Common, while the title keeps the name
    // exactly as passed.
    for (const char* name : {"", "   "}) {
        Clear();
        Session().SendObject(name, &example);
        EXPECT_EQ(Single().Title(), "Object=" + std::string(name));
        EXPECT_EQ(Payload(Single()), "[Common]\r\nCount=3\r\nRatio=0.5\r\n\r\n");
    }
    Clear();
    Session().SendObject(" x ", &example);
    // A name with text in it is kept with its spaces, as "[ x ]".
    EXPECT_EQ(Payload(Single()).substr(0, 7), "[ x ]\r\n");
}

TEST_F(SessionObjectsTest, SendObjectStartsWithTheDefaultIniFile) {
    FWindows.WriteDefaultIni("[Other]\r\nkey=value\r\n[obj1]\r\nCount=1\r\nKeep=yes\r\n");
    TExample example;
    Session().SendObject("Obj1", &example);
    // The default INI file's sections and keys are kept. "obj1" matches "Obj1" regardless of case:
    // Count is overwritten, Keep stays, Ratio is appended, and a blank line now separates the
    // sections.
    EXPECT_EQ(Payload(Single()),
              "[Other]\r\nkey=value\r\n\r\n[obj1]\r\nCount=3\r\nKeep=yes\r\nRatio=0.5\r\n\r\n");
}

TEST_F(SessionObjectsTest, SendObjectWithoutAnObjectSendsNoSection) {
    Session().SendObject("Nothing", nullptr);
    EXPECT_EQ(Single().Title(), "Object=Nothing");
    // A null object still sends the message with its title, but with no section in the payload.
    EXPECT_EQ(Payload(Single()), "");
}

TEST_F(SessionObjectsTest, FilteredLevelsAndGetterErrorsSendNothing) {
    struct TFailing : TPersistent {
        VANTREL_CLASS(TFailing, TPersistent)
        static void Publish(TPublished<TFailing>& P) {
            P.Property("Broken", &TFailing::Broken, &TFailing::SetBroken);
        }
        int Broken() const { throw std::runtime_error("getter failed"); }
        void SetBroken(int) {}
    };
    TFailing failing;
    // A getter's exception passes straight out of both calls, and no message is left behind, as
    // the final check shows.
    EXPECT_THROW(Session().SendObject("F", &failing), std::runtime_error);
    EXPECT_THROW(Session().SendProperty("F", &failing, "Broken"), std::runtime_error);
    Session().SetAllowLogLevel(KXRLogLevelError);
    TExample example;
    Session().SendObject(KXRLogLevelWarning, "E", &example);
    Session().SendProperty(KXRLogLevelWarning, "E", &example, "Count");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SessionObjectsTest, WriteObjectNeedsTheInMemoryTarget) {
    TKXRIniCtrl ctrl;
    TExample example;
    // A default-constructed ctrl has no in-memory target to write into, so WriteObject raises
    // instead of writing.
    EXPECT_THROW(ctrl.WriteObject("Obj1", &example), EKXRLogException);
}

TEST_F(SessionObjectsTest, SendPropertyDispatchesByKind) {
    TRich rich;
    TFontLike font;
    rich.FMode = TMode::moThird;
    rich.FModes = 0b101;
    rich.FRatio = 0.5;
    rich.FCaption = "text";
    rich.FUtf8 = "\xC3\xA9";
    rich.FFont = &font;
    struct Row {
        const char* PropName;
        const char* Title; ///< null: nothing is sent
        TGUID Subtype;
        const char* Payload;
    };
    // Names are matched regardless of case ("tag", "ACTIVE"). Titles are "T=value": the set 0b101
    // shows as "[moFirst, moThird]", and the 64-bit value 1 << 40 as 1099511627776. A char
    // property, an event, an unknown name or an empty name sends nothing.
    const Row rows[] = {
        {"tag", "T=0", stNumber, ""},
        {"ACTIVE", "T=True", stEnum, ""},
        {"Mode", "T=moThird", stEnum, ""},
        {"Modes", "T=[moFirst, moThird]", stSet, ""},
        {"Ratio", "T=0.5", stNumber, ""},
        {"Price", "T=0", stNumber, ""},
        {"Caption", "T=text", stString, ""},
        {"Utf8", "T=\xC3\xA9", stString, ""},
        {"Wide", "T=w", stString, ""},
        {"Big", "T=1099511627776", stNumber, ""},
        {"ReadOnly", "T=99", stNumber, ""},
        {"Font", "Object=T", stIniProperties, "[T]\r\nName=Mono\r\nSize=10\r\n\r\n"},
        {"Letter", nullptr, {}, ""},
        {"OnChange", nullptr, {}, ""},
        {"Missing", nullptr, {}, ""},
        {"", nullptr, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.PropName);
        for (bool withLevel : {false, true}) {
            Clear();
            if (withLevel)
                Session().SendProperty(KXRLogLevelWarning, "T", &rich, row.PropName);
            else
                Session().SendProperty("T", &rich, row.PropName);
            // A null Title marks a row that must send nothing in either form.
            if (!row.Title) {
                EXPECT_TRUE(Messages().empty());
                continue;
            }
            TKXRLogMessage& message = Single();
            EXPECT_EQ(message.Title(), row.Title);
            EXPECT_EQ(message.MessageType(), mtDataMessage);
            EXPECT_TRUE(message.MessageSubType().Equal(row.Subtype));
            // The leveled form carries Warning, and the short form carries the default, Debug.
            EXPECT_EQ(message.LogLevel(),
                      (withLevel ? KXRLogLevelWarning : KXRLogLevelDebug)->Value());
            EXPECT_EQ(Payload(message), row.Payload);
        }
    }
}

TEST_F(SessionObjectsTest, SendPropertyWithoutObjectOrWithAnEmptyObjectProperty) {
    // A null object sends nothing here, unlike SendObject, which still sends a message.
    Session().SendProperty("T", nullptr, "Tag");
    EXPECT_TRUE(Messages().empty());
    TRich rich;
    // The Font pointer is null, so the object form is sent with its title and an empty payload.
    Session().SendProperty("T", &rich, "Font");
    EXPECT_EQ(Single().Title(), "Object=T");
    EXPECT_EQ(Payload(Single()), "");
}

class TButtonLike : public TKXRComponent {
    VANTREL_CLASS(TButtonLike, TKXRComponent)
    static void Publish(TPublished<TButtonLike>& P) {
        P.Property("Caption", &TButtonLike::FCaption, &TButtonLike::FCaption);
    }
    UnicodeString FCaption;
};

class TFormLike : public TButtonLike {
    // Adds nothing to TButtonLike, so only the class name written in the text tells the two apart.
    VANTREL_CLASS(TFormLike, TButtonLike)
};

TEST_F(SessionObjectsTest, SendComponentAsTextSendsTheComponentTree) {
    auto form = std::make_unique<TFormLike>();
    form->SetName("Form9");
    form->FCaption = "Vantrel demo";
    auto panel = std::make_unique<TButtonLike>();
    panel->SetName("Panel1");
    auto button = std::make_unique<TButtonLike>();
    button->SetName("Button1");
    button->FCaption = "Send";
    button->SetTag(3);
    // The unique_ptr is moved in, so the parent now holds the child. The same happens for the
    // panel on the next line.
    panel->InsertComponent(std::move(button));
    form->InsertComponent(std::move(panel));

    Session().SendComponentAsText(KXRLogLevelInformation, "Main", form.get());
    TKXRLogMessage& message = Single();
    EXPECT_EQ(message.Title(), "Component=Main");
    EXPECT_EQ(message.MessageType(), mtDataMessage);
    EXPECT_TRUE(message.MessageSubType().Equal(stComponent));
    EXPECT_EQ(message.LogLevel(), KXRLogLevelInformation->Value());
    // Each nesting level adds two spaces. Strings are single-quoted. Tag 3 comes before Caption.
    // Empty captions and Tag 0 are left out. Every object is closed by its own "end".
    EXPECT_EQ(Payload(message), "object Form9: TFormLike\r\n"
                                "  Caption = 'Vantrel demo'\r\n"
                                "  object Panel1: TButtonLike\r\n"
                                "    object Button1: TButtonLike\r\n"
                                "      Tag = 3\r\n"
                                "      Caption = 'Send'\r\n"
                                "    end\r\n"
                                "  end\r\n"
                                "end\r\n");

    Clear();
    // A null component still sends a message at the default Debug level, with an empty payload.
    Session().SendComponentAsText("", nullptr);
    EXPECT_EQ(Single().Title(), "Component=");
    EXPECT_EQ(Single().LogLevel(), KXRLogLevelDebug->Value());
    EXPECT_EQ(Payload(Single()), "");
}

} // namespace
} // namespace vantrel
