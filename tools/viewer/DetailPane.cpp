/*
 * Shows the selected log message: its title split into name and value fields, a line of facts, and
 * its payload on one page of a stacked widget. ShowMessage resets all state, then picks a page
 * from the kind DescribePayload reports. Each Show helper records the page in FView, which
 * CopyShown and resizeEvent rely on. Big texts and trees are shown as previews while FWholeText
 * and FWholeScheme keep the whole for ShowAll. The picture page keeps a zoom that either follows
 * the pane size (FFit) or is set by hand.
 */
#include "tools/viewer/DetailPane.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>
#include <utility>

#include "editor/KXREditDocument.h"
#include "editor/KXREditView.h"
#include "log/format/MessageFormat.h"
#include "log/format/Payload.h"
#include "tools/viewer/LogModels.h"
#include "tools/viewer/ViewerState.h"

namespace vantrel::viewer {
namespace {

// A date and time kept on one line where the facts wrap.
QString Unbroken(QString text) { return text.replace(u' ', QChar::Nbsp); }

// Names of types, subtypes and levels are taken byte for byte as Latin-1.
QString Latin1(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

QString SizeText(std::size_t bytes) {
    return bytes >= (1u << 20)
               ? QStringLiteral("%1 MiB").arg(static_cast<double>(bytes) / (1u << 20), 0, 'f', 1)
               : QStringLiteral("%1 bytes").arg(bytes);
}

// The text cut to what the editor lays out quickly: PreviewBytes in all, lines of at most
// PreviewLineBytes (a long line costs the layout most); none when nothing is cut.
std::optional<std::string> TextPreview(const std::string& utf8) {
    std::string out;
    bool cut = false;
    for (std::size_t at = 0; at < utf8.size();) {
        // The budget is checked before each line, so the preview can run over PreviewBytes by up
        // to one cut line and its marker.
        if (out.size() >= TDetailPane::PreviewBytes) {
            cut = true;
            break;
        }
        const std::size_t end = std::min(utf8.find('\n', at), utf8.size());
        std::size_t take = end - at;
        if (take > TDetailPane::PreviewLineBytes) {
            take = TDetailPane::PreviewLineBytes;
            // Not inside a UTF-8 sequence.
            while (take > 0 && (static_cast<unsigned char>(utf8[at + take]) & 0xC0) == 0x80) --take;
            cut = true;
        }
        out.append(utf8, at, take);
        if (take < end - at) out += " \u2026";
        if (end < utf8.size()) out += '\n';
        // Past the last line, end is the text's size, so at moves beyond it and the loop ends; a
        // trailing newline has already been copied.
        at = end + 1;
    }
    if (!cut) return std::nullopt;
    return out;
}

// The value of an exception message sent with the exceptions it was raised from: a line each
// (line ends as sent on any system). Empty for a value of one line.
std::string ExceptionChain(TKXRLogMessage& m) {
    // Only an exception message without payload bytes qualifies; the chain is the value part of
    // its title.
    if (m.MessageSubType().AsGUID() != stException || !m.Storage().Bytes().empty()) return {};
    const std::string title = m.Title().ToUtf8();
    const std::string_view value = SplitTitle(title).second;
    if (value.find('\n') == std::string_view::npos) return {};
    std::string chain;
    chain.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i)
        if (!(value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n')) chain += value[i];
    return chain;
}

} // namespace

TDetailPane::TDetailPane(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    FName = new QLineEdit;
    FValue = new QLineEdit;
    FName->setObjectName(QStringLiteral("name"));
    FValue->setObjectName(QStringLiteral("value"));
    FName->setReadOnly(true);
    FValue->setReadOnly(true);
    form->addRow(tr("Name"), FName);
    form->addRow(tr("Value"), FValue);
    layout->addLayout(form);
    auto* factsRow = new QHBoxLayout;
    FFactsLine = new QLabel;
    FFactsLine->setObjectName(QStringLiteral("factsLine"));
    FFactsLine->setWordWrap(true);
    FFactsLine->setTextFormat(Qt::PlainText);
    FFactsLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FSave = new QPushButton(tr("Save payload..."));
    FSave->setEnabled(false);
    connect(FSave, &QPushButton::clicked, this, &TDetailPane::SavePayloadAs);
    FShowAll = new QPushButton(tr("Show all"));
    FShowAll->setObjectName(QStringLiteral("showAll"));
    FShowAll->setToolTip(tr("Only the start is shown; showing all of a big payload takes a while"));
    FShowAll->hide();
    connect(FShowAll, &QPushButton::clicked, this, &TDetailPane::ShowAll);
    FCopy = new QPushButton(tr("Copy"));
    FCopy->setObjectName(QStringLiteral("copy"));
    FCopy->setToolTip(tr("Copy the picture or text shown to the clipboard"));
    FCopy->setEnabled(false);
    connect(FCopy, &QPushButton::clicked, this, &TDetailPane::CopyShown);
    factsRow->addWidget(FFactsLine, 1);
    factsRow->addWidget(FShowAll, 0, Qt::AlignTop);
    factsRow->addWidget(FCopy, 0, Qt::AlignTop);
    factsRow->addWidget(FSave, 0, Qt::AlignTop);
    layout->addLayout(factsRow);

    FStack = new QStackedWidget;
    layout->addWidget(FStack, 1);
    auto* empty = new QLabel(tr("No payload"));
    empty->setAlignment(Qt::AlignCenter);
    FEmptyPage = empty;
    FStack->addWidget(FEmptyPage);

    FPicturePage = new QWidget;
    auto* pictureLayout = new QVBoxLayout(FPicturePage);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    auto* zoomRow = new QHBoxLayout;
    auto addButton = [&](const QString& text, auto slot) {
        auto* b = new QPushButton(text);
        connect(b, &QPushButton::clicked, this, slot);
        zoomRow->addWidget(b);
    };
    // Each step multiplies or divides the zoom by 1.25; SetZoom also turns fitting off.
    addButton(tr("Zoom in"), [this] { SetZoom(FZoom * 1.25); });
    addButton(tr("Zoom out"), [this] { SetZoom(FZoom / 1.25); });
    addButton(tr("100%"), [this] { SetZoom(1); });
    addButton(tr("Fit"), [this] { FitPicture(); });
    FZoomLabel = new QLabel;
    zoomRow->addWidget(FZoomLabel);
    zoomRow->addStretch();
    pictureLayout->addLayout(zoomRow);
    FPictureArea = new QScrollArea;
    FPicture = new QLabel;
    FPicture->setAlignment(Qt::AlignCenter);
    FPictureArea->setWidget(FPicture);
    FPictureArea->setWidgetResizable(true);
    pictureLayout->addWidget(FPictureArea, 1);
    FStack->addWidget(FPicturePage);

    FFacts = new QLabel;
    FFacts->setObjectName(QStringLiteral("facts"));
    FFacts->setWordWrap(true);
    FFacts->setTextFormat(Qt::PlainText);
    FFacts->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    FFacts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FStack->addWidget(FFacts);

    FEditor = new TKXREditView;
    FEditor->setObjectName(QStringLiteral("text"));
    FDocument = std::make_unique<TKXREditDocument>();
    FDocument->SetReadOnly(true);
    FEditor->SetDocument(FDocument.get());
    FStack->addWidget(FEditor);

    FTree = new QTreeWidget;
    FTree->setObjectName(QStringLiteral("properties"));
    FTree->setHeaderLabels({tr("Property"), tr("Value")});
    FTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    FStack->addWidget(FTree);

    FHex = new QPlainTextEdit;
    FHex->setObjectName(QStringLiteral("hex"));
    FHex->setReadOnly(true);
    FHex->setLineWrapMode(QPlainTextEdit::NoWrap);
    FHex->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FStack->addWidget(FHex);
    // Starts in the empty state: fields cleared and the save button off.
    ShowMessage(nullptr);
}

TDetailPane::~TDetailPane() {
    // The view hands the text back to the document: the view goes first.
    delete FEditor;
}

// Everything left from the previous message is reset first, including a pending preview, so Show
// all never shows another message's text.
void TDetailPane::ShowMessage(std::unique_ptr<TKXRLogMessage> message) {
    FMessage = std::move(message);
    FImage = QImage();
    FView = vwNone;
    FWholeText = {};
    FShowAll->hide();
    FStack->setCurrentWidget(FEmptyPage);
    // Copy is on for any message, because with no payload it copies the title.
    FCopy->setEnabled(FMessage != nullptr);
    if (!FMessage) {
        FName->clear();
        FValue->clear();
        FFactsLine->clear();
        FSave->setEnabled(false);
        return;
    }
    TKXRLogMessage& m = *FMessage;
    const std::string title = m.Title().ToUtf8();
    const auto [name, value] = SplitTitle(title);
    FName->setText(PrintableText(name));
    FValue->setText(PrintableText(value));
    FName->setCursorPosition(0);
    FValue->setCursorPosition(0);

    const TGUID& subtype = m.MessageSubType().AsGUID();
    const auto& bytes = m.Storage().Bytes();
    const receiver::TPayloadInfo info = receiver::DescribePayload(subtype, bytes);
    const auto levelName = BuiltInLevelName(m.LogLevel());
    const auto typeName = receiver::MessageTypeName(m.MessageType());
    const auto subtypeName = SubtypeName(subtype);
    // A QString::arg call with several strings fills the lowest-numbered markers: the first fills
    // %1 to %5, then the process and thread ids take %6 and %7, and the last four strings take %8
    // to %11. An unknown type or level is shown as its number and an unknown subtype as its GUID.
    QString facts =
        QStringLiteral(
            "%1 · %2 · %3 · sent %4 · received %5 · process %6 thread %7 · %8 / %9 on %10 as %11")
            .arg(typeName.empty() ? QString::number(m.MessageType()) : Latin1(typeName),
                 subtypeName.empty() ? QString::fromStdU16String(GUIDToString(subtype).u16())
                                     : Latin1(subtypeName),
                 levelName.empty() ? QString::number(m.LogLevel()) : Latin1(levelName),
                 Unbroken(TimeText(m.DateTimeSent(), true)),
                 Unbroken(TimeText(m.DateTimeReceived(), true)))
            .arg(m.ProcessId())
            .arg(m.ThreadId())
            .arg(PrintableText(m.SessionName().ToUtf8()), PrintableText(m.AppName().ToUtf8()),
                 PrintableText(m.ComputerName().ToUtf8()), PrintableText(m.UserName().ToUtf8()));
    if (const TKXRLogSourceLocation& at = m.SourceLocation(); !at.File.empty())
        facts += QStringLiteral(" · at %1:%2 in %3")
                     .arg(PrintableText(at.File))
                     .arg(at.Line)
                     .arg(PrintableText(at.Function));
    if (!bytes.empty())
        facts += QStringLiteral(" · payload ") + SizeText(bytes.size()) + QStringLiteral(": ") +
                 PrintableText(info.Summary);
    FFactsLine->setText(facts);
    FSave->setEnabled(!bytes.empty());

    using receiver::TPayloadKind;
    // Kinds not handled here, and texts that PayloadText cannot give, fall through to the hex dump
    // below.
    switch (info.Kind) {
    // With no payload the stack stays on the empty page unless the title holds an exception chain.
    case TPayloadKind::Empty:
        // A chain of exceptions is read line by line, not in a one-line box.
        if (const std::string chain = ExceptionChain(m); !chain.empty())
            ShowText(chain, QStringLiteral("Text"), false);
        return;
    case TPayloadKind::Bmp:
    case TPayloadKind::Ico:
    case TPayloadKind::Png:
    case TPayloadKind::Jpeg:
    case TPayloadKind::Gif: {
        // QImage::fromData takes an int size, so the length is capped at INT_MAX; a picture that
        // does not decode is explained on the facts page.
        const QImage image = QImage::fromData(
            bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX)));
        if (image.isNull())
            ShowFacts(
                tr("The picture does not decode (%1, %2). Save the payload to look at its bytes.")
                    .arg(PrintableText(info.Summary), SizeText(bytes.size())));
        else
            ShowPicture(image);
        return;
    }
    case TPayloadKind::Emf:
    case TPayloadKind::Wmf:
        ShowFacts(tr("%1, %2. Metafiles are not drawn here: save the payload to open it with a "
                     "program that "
                     "draws metafiles.")
                      .arg(PrintableText(info.Summary), SizeText(bytes.size())));
        return;
    case TPayloadKind::Ini:
    case TPayloadKind::Html:
    case TPayloadKind::Component:
    case TPayloadKind::Text: {
        // PayloadText gives at most TextLimit bytes of text; the facts line then says how much is
        // shown.
        const auto text = receiver::PayloadText(subtype, bytes, TextLimit);
        if (!text) break;
        if (bytes.size() > TextLimit)
            FFactsLine->setText(FFactsLine->text() +
                                tr(" (the first %1 shown)").arg(SizeText(TextLimit)));
        if (info.Kind == TPayloadKind::Ini)
            ShowTree(*text, false);
        else if (info.Kind == TPayloadKind::Html)
            ShowText(*text, QStringLiteral("HTML"), false);
        else if (subtype == stSourceCode)
            ShowText(*text, PrintableText(value), false);
        else
            ShowText(*text, QStringLiteral("Text"), false);
        return;
    }
    default: break;
    }
    ShowHex(bytes);
}

void TDetailPane::ShowPicture(const QImage& image) {
    FImage = image;
    FView = vwPicture;
    FStack->setCurrentWidget(FPicturePage);
    FitPicture();
}

void TDetailPane::SetZoom(double zoom) {
    // The zoom is kept between 1/64 and 64, so zooming in at 64 leaves it unchanged; with fitting
    // off, resizing the pane keeps it.
    FFit = false;
    FZoom = std::clamp(zoom, 1.0 / 64, 64.0);
    ApplyZoom();
}

void TDetailPane::FitPicture() {
    FFit = true;
    ApplyZoom();
}

void TDetailPane::ApplyZoom() {
    if (FImage.isNull()) return;
    if (FFit) {
        // Fitting leaves 4 pixels of room each way and never enlarges. A 2000x1000 picture in a
        // 1004x604 viewport has room 1000x600, so the ratios are 0.5 and 0.6, the zoom is 0.5 and
        // the label reads "2000x1000 at 50%".
        const QSize room = FPictureArea->viewport()->size() - QSize(4, 4);
        FZoom = std::min({1.0, static_cast<double>(room.width()) / FImage.width(),
                          static_cast<double>(room.height()) / FImage.height()});
        FZoom = std::max(FZoom, 1.0 / 64);
    }
    // Each side is at least one pixel, however small the zoom.
    const QSize size(std::max(1, static_cast<int>(FImage.width() * FZoom)),
                     std::max(1, static_cast<int>(FImage.height() * FZoom)));
    FPicture->setPixmap(QPixmap::fromImage(
        FImage.scaled(size, Qt::IgnoreAspectRatio,
                      FZoom < 1 ? Qt::SmoothTransformation : Qt::FastTransformation)));
    FZoomLabel->setText(
        tr("%1x%2 at %3%").arg(FImage.width()).arg(FImage.height()).arg(qRound(FZoom * 100)));
}

void TDetailPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Refits only while fitting on the picture page; a zoom set by hand is kept.
    if (FView == vwPicture && FFit) ApplyZoom();
}

void TDetailPane::CopyShown() {
    if (!FMessage) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    switch (FView) {
    case vwPicture: clipboard->setImage(FImage); return;
    case vwText:
    case vwTree: {
        // Text and tree views copy the payload's text again, up to TextLimit, rather than what is
        // on screen, so a preview or a tree's layout never limits what is copied.
        if (const std::string chain = ExceptionChain(*FMessage); !chain.empty()) {
            clipboard->setText(QString::fromStdString(chain));
            return;
        }
        // The text as it came, whole: a tree's too.
        const auto text = receiver::PayloadText(FMessage->MessageSubType().AsGUID(),
                                                FMessage->Storage().Bytes(), TextLimit);
        clipboard->setText(QString::fromStdString(text.value_or(std::string())));
        return;
    }
    case vwHex: clipboard->setText(FHex->toPlainText()); return;
    case vwFacts: clipboard->setText(FFacts->text()); return;
    case vwNone: clipboard->setText(QString::fromStdString(FMessage->Title().ToUtf8())); return;
    }
}

// The Show all button's hidden flag serves as the preview state; isHidden does not depend on
// whether the pane itself is visible.
bool TDetailPane::ShowsPreview() const { return !FShowAll->isHidden(); }

void TDetailPane::ShowAll() {
    if (!ShowsPreview()) return;
    // Takes the whole text out of FWholeText; an empty scheme means the preview was a tree,
    // because ShowTree clears it.
    const std::string whole = std::exchange(FWholeText, {});
    FShowAll->hide();
    if (FWholeScheme.isEmpty())
        ShowTree(whole, true);
    else
        ShowText(whole, FWholeScheme, true);
}

void TDetailPane::ShowText(const std::string& utf8, const QString& scheme, bool whole) {
    FView = vwText;
    // With whole set, no preview is made, so ShowAll can show every byte kept.
    const auto preview = whole ? std::nullopt : TextPreview(utf8);
    if (preview) {
        FWholeText = utf8;
        FWholeScheme = scheme;
        FShowAll->show();
    }
    FDocument->SetText(QString::fromUtf8(preview ? *preview : utf8));
    // An unknown scheme raises EKXRSyntaxSchemeError, and the text is then shown plainly.
    try {
        FDocument->SetActiveSyntaxScheme(scheme);
    } catch (const EKXRSyntaxSchemeError&) {
        FDocument->SetActiveSyntaxScheme(QStringLiteral("Text"));
    }
    FStack->setCurrentWidget(FEditor);
}

// Reads INI-style text: blank lines and lines starting with ';' are skipped, "[name]" starts a
// section, and other lines split at the first '=', so "a = b = c" gives key "a" and value "b = c".
// A line without '=' has an empty value, and entries before any section go at the top level.
// Sections and entries both count toward PreviewItems; at the limit a placeholder row is added.
void TDetailPane::ShowTree(const std::string& utf8, bool whole) {
    FView = vwTree;
    FTree->clear();
    QTreeWidgetItem* section = nullptr;
    const QString text = QString::fromUtf8(utf8);
    int items = 0;
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (!whole && items == PreviewItems) {
            FWholeText = utf8;
            FWholeScheme.clear();
            FShowAll->show();
            new QTreeWidgetItem(FTree, {tr("... the rest: Show all")});
            break;
        }
        ++items;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = new QTreeWidgetItem(FTree, {line.mid(1, line.size() - 2).toString()});
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        const QStringList columns = {(eq < 0 ? line : line.left(eq)).trimmed().toString(),
                                     eq < 0 ? QString() : line.mid(eq + 1).trimmed().toString()};
        if (section)
            new QTreeWidgetItem(section, columns);
        else
            new QTreeWidgetItem(FTree, columns);
    }
    FTree->expandAll();
    FStack->setCurrentWidget(FTree);
}

// Each row holds an 8-digit hex offset, two spaces, 16 bytes as "xx " (three blanks past the end),
// a space and the bytes as printable ASCII or '.'. That is 76 characters and a newline, inside the
// 80 reserved per row. At most HexLimit bytes are dumped, and a note counts the rest.
void TDetailPane::ShowHex(const std::vector<std::uint8_t>& bytes) {
    FView = vwHex;
    static constexpr char Hex[] = "0123456789abcdef";
    const std::size_t shown = std::min(bytes.size(), HexLimit);
    QString dump;
    dump.reserve(static_cast<qsizetype>(shown / 16 + 1) * 80);
    for (std::size_t row = 0; row < shown; row += 16) {
        dump += QStringLiteral("%1  ").arg(row, 8, 16, QLatin1Char('0'));
        for (std::size_t i = row; i < row + 16; ++i) {
            if (i < shown) {
                dump += QLatin1Char(Hex[bytes[i] >> 4]);
                dump += QLatin1Char(Hex[bytes[i] & 15]);
                dump += QLatin1Char(' ');
            } else {
                dump += QStringLiteral("   ");
            }
        }
        dump += QLatin1Char(' ');
        for (std::size_t i = row; i < std::min(row + 16, shown); ++i)
            dump += bytes[i] >= 0x20 && bytes[i] < 0x7F ? QLatin1Char(static_cast<char>(bytes[i]))
                                                        : QLatin1Char('.');
        dump += QLatin1Char('\n');
    }
    if (shown < bytes.size())
        dump += tr("... %1 more bytes (save the payload to see them)").arg(bytes.size() - shown);
    FHex->setPlainText(dump);
    FStack->setCurrentWidget(FHex);
}

void TDetailPane::ShowFacts(const QString& text) {
    FView = vwFacts;
    FFacts->setText(text);
    FStack->setCurrentWidget(FFacts);
}

bool TDetailPane::SavePayload(const QString& path, QString& error) const {
    if (!FMessage) {
        error = tr("No message is selected");
        return false;
    }
    const auto& bytes = FMessage->Storage().Bytes();
    std::string why;
    // The payload's bytes go to WritePrivateFile, and its reason text becomes the error shown.
    if (WritePrivateFile(path.toStdString(),
                         {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, why))
        return true;
    error = QString::fromStdString(why);
    return false;
}

void TDetailPane::SavePayloadAs() {
    if (!FMessage) return;
    const auto kind =
        receiver::DescribePayload(FMessage->MessageSubType().AsGUID(), FMessage->Storage().Bytes())
            .Kind;
    // The suggested name is "payload" with the extension for the payload's kind; a cancelled
    // dialog returns an empty path, and nothing is written.
    const QString path = QFileDialog::getSaveFileName(this, tr("Save payload"),
                                                      QStringLiteral("payload") +
                                                          Latin1(receiver::PayloadExtension(kind)));
    if (path.isEmpty()) return;
    QString error;
    if (!SavePayload(path, error)) QMessageBox::warning(this, tr("Save payload"), error);
}

} // namespace vantrel::viewer
