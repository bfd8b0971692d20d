#pragma once
// The detail pane: the selected message's title split into name and value, its facts, and its
// payload in the view its kind calls for (picture, metafile facts, highlighted text, property
// tree, hex dump). Nothing in a payload is run or fetched: HTML is shown as source.
#include <memory>
#include <string>

#include <QImage>
#include <QWidget>

#include <vantrel/log/core/KXRLogMessage.h>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTreeWidget;

namespace vantrel {
class TKXREditDocument;
class TKXREditView;
} // namespace vantrel

namespace vantrel::viewer {

class TDetailPane : public QWidget {
    Q_OBJECT
public:
    /// How the payload is shown.
    enum TView { vwNone, vwPicture, vwFacts, vwText, vwTree, vwHex };

    explicit TDetailPane(QWidget* parent = nullptr);
    ~TDetailPane() override;

    /// Shows a message (null: nothing).
    void ShowMessage(std::unique_ptr<TKXRLogMessage> message);
    /// The message shown; null when none.
    const TKXRLogMessage* Message() const { return FMessage.get(); }
    TView CurrentView() const { return FView; }
    /// Writes the shown message's payload to a file; false with the reason when it fails.
    bool SavePayload(const QString& path, QString& error) const;
    /// Zoom of the picture view (1 is actual size); fitted to the pane until zoomed by hand.
    double Zoom() const { return FZoom; }
    void SetZoom(double zoom);
    void FitPicture();

    /// Longest text and hex dump shown of a payload; the rest is left out, with a note.
    static constexpr std::size_t TextLimit = 4u << 20;
    static constexpr std::size_t HexLimit = 64u << 10;
    /// What is shown of a text or property tree at first, so that selecting a message never
    /// holds the window up for long: the text's first PreviewBytes with lines cut after
    /// PreviewLineBytes, or the tree's first PreviewItems entries. "Show all" shows the rest.
    static constexpr std::size_t PreviewBytes = 1u << 20;
    static constexpr std::size_t PreviewLineBytes = 4096;
    static constexpr int PreviewItems = 5000;
    /// Puts what the pane shows on the clipboard: the picture, the whole text (a property
    /// tree's as it came), the hex dump or the facts; the title when there is no payload.
    void CopyShown();
    /// Whether what is shown is a preview of a bigger text or tree.
    bool ShowsPreview() const;
    /// Shows the whole text or tree of which a preview is shown.
    void ShowAll();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SavePayloadAs();
    void ShowPicture(const QImage& image);
    void ShowText(const std::string& utf8, const QString& scheme, bool whole);
    void ShowTree(const std::string& utf8, bool whole);
    void ShowHex(const std::vector<std::uint8_t>& bytes);
    void ShowFacts(const QString& text);
    void ApplyZoom();

    std::unique_ptr<TKXRLogMessage> FMessage;
    TView FView = vwNone;
    QImage FImage;
    double FZoom = 1;
    bool FFit = true;

    QLineEdit* FName;
    QLineEdit* FValue;
    QLabel* FFactsLine;
    QPushButton* FSave;
    QPushButton* FShowAll;
    QPushButton* FCopy;
    std::string FWholeText; // of which a preview is shown
    QString FWholeScheme;   // its scheme, empty for a tree
    QStackedWidget* FStack;
    QWidget* FEmptyPage;
    QWidget* FPicturePage;
    QScrollArea* FPictureArea;
    QLabel* FPicture;
    QLabel* FZoomLabel;
    QLabel* FFacts;
    TKXREditView* FEditor;
    std::unique_ptr<TKXREditDocument> FDocument;
    QTreeWidget* FTree;
    QPlainTextEdit* FHex;
};

} // namespace vantrel::viewer
