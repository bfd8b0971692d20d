/*
 * Loads and saves settings XML on Windows through XmlLite, whose two factories are found at run
 * time. LoadXmlFile only accepts a regular file. It sets up a reader that refuses a DTD and is
 * held to XmlMaxDepth, then ReadDocument builds the tree with a stack of open elements.
 * SaveXmlFile creates or replaces the file, writes the declaration, and lets Write recurse over
 * the nodes. TComPtr releases each COM object at scope end. Because the stream is declared first,
 * the reader or writer is released before its stream.
 */
#include "platform/win32/Win32.h"

#include "platform/xml/Xml.h"

#include <objidl.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <filesystem>

namespace vantrel {
namespace {

// MinGW-w64 has no import library for XmlLite: its two factories are looked up once.
struct TXmlLite {
    using TFactory = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);
    TFactory CreateReader = nullptr;
    TFactory CreateWriter = nullptr;

    static const TXmlLite& Get() {
        // A function-local static is initialised once even when several threads reach it. The
        // library is never freed, so the two pointers stay valid for the life of the process.
        static const TXmlLite lite = [] {
            TXmlLite l;
            if (const HMODULE dll = ::LoadLibraryW(L"xmllite.dll")) {
                l.CreateReader = reinterpret_cast<TFactory>(
                    reinterpret_cast<void*>(::GetProcAddress(dll, "CreateXmlReader")));
                l.CreateWriter = reinterpret_cast<TFactory>(
                    reinterpret_cast<void*>(::GetProcAddress(dll, "CreateXmlWriter")));
            }
            return l;
        }();
        return lite;
    }
};

// Holds one COM reference.
template <typename T> class TComPtr {
public:
    TComPtr() = default;
    ~TComPtr() {
        if (FPointer) FPointer->Release();
    }
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;
    T* operator->() const { return FPointer; }
    T* Get() const { return FPointer; }
    // Out and OutVoid pass the slot to a call that creates the object; here they are only used on
    // a fresh, empty TComPtr.
    T** Out() { return &FPointer; }
    void** OutVoid() { return reinterpret_cast<void**>(&FPointer); }

private:
    T* FPointer = nullptr;
};

UnicodeString Str(const wchar_t* AText, UINT ALength) { return win32::FromWide(AText, ALength); }

// The reader's current qualified name and value.
bool NameAndValue(IXmlReader* AReader, UnicodeString& AName, UnicodeString& AValue) {
    const wchar_t* text = nullptr;
    UINT length = 0;
    if (FAILED(AReader->GetQualifiedName(&text, &length))) return false;
    AName = Str(text, length);
    if (FAILED(AReader->GetValue(&text, &length))) return false;
    AValue = Str(text, length);
    return true;
}

bool ReadDocument(IXmlReader* AReader, std::optional<TXmlNode>& ARoot) {
    // Each pointer in open is to an element whose end tag has not come yet. New nodes are only
    // ever appended to the innermost one, so the Children vectors that hold outer entries never
    // grow while those entries are open, and the pointers stay valid.
    std::vector<TXmlNode*> open;
    XmlNodeType type = XmlNodeType_None;
    HRESULT hr;
    while ((hr = AReader->Read(&type)) == S_OK) {
        TXmlNode leaf;
        switch (type) {
        case XmlNodeType_Element: {
            TXmlNode element;
            UnicodeString ignored;
            const bool empty = AReader->IsEmptyElement();
            if (!NameAndValue(AReader, element.Name, ignored)) return false;
            for (HRESULT a = AReader->MoveToFirstAttribute(); a == S_OK;
                 a = AReader->MoveToNextAttribute()) {
                auto& [name, value] = element.Attributes.emplace_back();
                if (!NameAndValue(AReader, name, value)) return false;
            }
            TXmlNode* placed = nullptr;
            // The element becomes a child of the innermost open element; with nothing open, it
            // becomes the document element.
            if (!open.empty())
                placed = &open.back()->Children.emplace_back(std::move(element));
            else if (!ARoot)
                placed = &ARoot.emplace(std::move(element));
            else
                return false; // a second document element
            // An empty element such as <a/> produces no EndElement, so pushing it would leave
            // every later node nested inside it.
            if (!empty) open.push_back(placed);
            continue;
        }
        case XmlNodeType_EndElement:
            if (!open.empty()) open.pop_back();
            continue;
        case XmlNodeType_Text:
        case XmlNodeType_CDATA: leaf.Kind = TXmlNode::TKind::Text; break;
        case XmlNodeType_Comment: leaf.Kind = TXmlNode::TKind::Comment; break;
        case XmlNodeType_ProcessingInstruction: leaf.Kind = TXmlNode::TKind::Instruction; break;
        default: continue; // blanks, the declaration
        }
        if (!NameAndValue(AReader, leaf.Name, leaf.Value)) return false;
        // Only an instruction keeps a name, which is its target; text and comment nodes get an
        // empty Name.
        if (leaf.Kind != TXmlNode::TKind::Instruction) leaf.Name = UnicodeString();
        // A comment or instruction before or after the document element has no parent here and is
        // dropped.
        if (!open.empty()) open.back()->Children.push_back(std::move(leaf));
    }
    // Read returns S_FALSE at the end of the input. A parse error, a DTD, or depth beyond the
    // limit ends the loop with a failure code instead. A file with no element at all also gives
    // false.
    return hr == S_FALSE && ARoot.has_value();
}

bool Write(IXmlWriter* AWriter, const TXmlNode& ANode) {
    const std::wstring name = win32::Wide(ANode.Name), value = win32::Wide(ANode.Value);
    switch (ANode.Kind) {
    case TXmlNode::TKind::Text: return SUCCEEDED(AWriter->WriteString(value.c_str()));
    case TXmlNode::TKind::Comment: return SUCCEEDED(AWriter->WriteComment(value.c_str()));
    case TXmlNode::TKind::Instruction:
        return SUCCEEDED(AWriter->WriteProcessingInstruction(name.c_str(), value.c_str()));
    case TXmlNode::TKind::Element: break;
    }
    if (FAILED(AWriter->WriteStartElement(nullptr, name.c_str(), nullptr))) return false;
    for (const auto& [attribute, text] : ANode.Attributes)
        if (FAILED(AWriter->WriteAttributeString(nullptr, win32::Wide(attribute).c_str(), nullptr,
                                                 win32::Wide(text).c_str())))
            return false;
    for (const TXmlNode& child : ANode.Children)
        if (!Write(AWriter, child)) return false;
    // An element given a text child keeps its end tag even when the text is empty.
    return SUCCEEDED(ANode.Children.empty() ? AWriter->WriteEndElement()
                                            : AWriter->WriteFullEndElement());
}

} // namespace

std::optional<TXmlNode> LoadXmlFile(const UnicodeString& AFileName) {
    // Only a regular file is read: a pipe could hold the caller forever.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(AFileName.u16()), error))
        return std::nullopt;
    const TXmlLite& lite = TXmlLite::Get();
    TComPtr<IStream> stream;
    TComPtr<IXmlReader> reader;
    // Any failing step gives none. The file is opened for reading and others are kept from writing
    // to it while it is read. DtdProcessing_Prohibit turns a document type declaration into a Read
    // error, and MaxElementDepth does the same for deeper nesting.
    if (!lite.CreateReader ||
        FAILED(::SHCreateStreamOnFileEx(win32::Wide(AFileName).c_str(),
                                        STGM_READ | STGM_SHARE_DENY_WRITE, FILE_ATTRIBUTE_NORMAL,
                                        FALSE, nullptr, stream.Out())) ||
        FAILED(lite.CreateReader(__uuidof(IXmlReader), reader.OutVoid(), nullptr)) ||
        FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
        FAILED(reader->SetProperty(XmlReaderProperty_MaxElementDepth, XmlMaxDepth)) ||
        FAILED(reader->SetInput(stream.Get())))
        return std::nullopt;
    std::optional<TXmlNode> root;
    if (!ReadDocument(reader.Get(), root)) return std::nullopt;
    return root;
}

bool SaveXmlFile(const UnicodeString& AFileName, const TXmlNode& AElement) {
    const TXmlLite& lite = TXmlLite::Get();
    TComPtr<IStream> stream;
    TComPtr<IXmlWriter> writer;
    // STGM_CREATE with TRUE makes a new file or truncates an existing one. The && chain stops at
    // the first failure and returns false, which can leave a partly written file. Flush pushes the
    // writer's buffer into the stream before the stream is released.
    return lite.CreateWriter &&
           SUCCEEDED(::SHCreateStreamOnFileEx(win32::Wide(AFileName).c_str(),
                                              STGM_CREATE | STGM_WRITE, FILE_ATTRIBUTE_NORMAL, TRUE,
                                              nullptr, stream.Out())) &&
           SUCCEEDED(lite.CreateWriter(__uuidof(IXmlWriter), writer.OutVoid(), nullptr)) &&
           SUCCEEDED(writer->SetProperty(XmlWriterProperty_Indent, TRUE)) &&
           SUCCEEDED(writer->SetOutput(stream.Get())) &&
           SUCCEEDED(writer->WriteStartDocument(XmlStandalone_Omit)) &&
           Write(writer.Get(), AElement) && SUCCEEDED(writer->WriteEndDocument()) &&
           SUCCEEDED(writer->Flush());
}

} // namespace vantrel
