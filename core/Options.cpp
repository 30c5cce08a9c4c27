/*
 * Keeps the program's options in one ValueTree, backed by an XML file, and offers typed getters
 * and setters on top of it. A read loads the file on first use, finds the child element named
 * after the key and its optional suffix, and falls back to a default. A setter turns its value
 * into text, and saveOption then re-reads the file, replaces that one element, writes everything
 * back and, once the lock is released, posts a notification. The tree and the mutexes are shared
 * state outside the Options object; once that object is destroyed, reads yield defaults and saves
 * do nothing. The export getters at the end choose their key from a table by option and
 * destination.
 */
#include "core/Options.h"

#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <tinyxml2.h>

#include <cstring>
#include <map>
#include <mutex>

namespace
{
// The option tree and everything touching it or the options file is
// serialised by this mutex. Recursive, because a save may log a warning and
// the logger, when it is first created, reads an option.
std::recursive_mutex& storeMutex()
{
    // Allocated and never freed, so the mutex still exists when destructors of other static
    // objects use the store during exit.
    static auto* m = new std::recursive_mutex();
    return *m;
}

juce::ValueTree& optionsTree()
{
    // The tree object is likewise never destroyed; releaseTree empties it instead.
    static auto* tree = new juce::ValueTree();
    return *tree;
}

std::mutex& instanceMutex()
{
    // Guards only the creation and the end of the instance. It is separate from the store mutex,
    // so getInstance never waits for a file to be read or written.
    static auto* m = new std::mutex();
    return *m;
}

Options* instance = nullptr;
// Atomic because the getters and savers test it without taking a lock.
std::atomic<bool> instanceDeleted { false };

const juce::Identifier valueProperty ("value");
const juce::Identifier optionsType ("Options");

void loadTreeIfNeeded()
{
    // This has to be a reference: a ValueTree is a handle, and assigning to a copy would leave the
    // shared one empty. The caller holds the store mutex.
    auto& tree = optionsTree();
    if (tree.isValid())
        return;

    // With a missing or unreadable file the tree stays invalid, and the next read tries again.
    if (auto xml = Options::parseOptionsFile (Options::getOptionsFile()))
        tree = juce::ValueTree::fromXml (*xml);
}

// A text from tinyxml2 as a juce::String. tinyxml2 hands on what entities
// decode to unchecked, and JUCE reads past the end of UTF-8 that is not
// valid: such a text is taken as Windows-1252, as the file's reading does.
juce::String stringFromXml (const char* text)
{
    auto length = (int) std::strlen (text);

    if (juce::CharPointer_UTF8::isValidString (text, length))
        return juce::String::fromUTF8 (text, length);

    // For example, the bytes 63 61 66 E9 are not valid UTF-8 and come out as "café".
    return juce::String::createStringFromData (text, length);
}

// The element as JUCE's parser would give it: attributes in order, text
// children that are not only white space. The depth is bounded by the
// nesting check that comes before.
std::unique_ptr<juce::XmlElement> toJuceElement (const tinyxml2::XMLElement& source)
{
    auto element = std::make_unique<juce::XmlElement> (stringFromXml (source.Name()));

    for (auto* attribute = source.FirstAttribute(); attribute != nullptr; attribute = attribute->Next())
        element->setAttribute (stringFromXml (attribute->Name()), stringFromXml (attribute->Value()));

    for (auto* child = source.FirstChild(); child != nullptr; child = child->NextSibling())
    {
        // Comments, declarations and other node kinds match neither branch and are dropped.
        if (auto* childElement = child->ToElement())
        {
            // addChildElement takes ownership of a raw pointer, hence the release.
            element->addChildElement (toJuceElement (*childElement).release());
        }
        else if (auto* text = child->ToText())
        {
            auto content = stringFromXml (text->Value());

            // The document is parsed with white space preserved, so the line breaks and
            // indentation between elements arrive as text nodes; this keeps them out of the
            // result.
            if (content.containsNonWhitespaceChars())
                element->addTextElement (content);
        }
    }

    return element;
}

// Whether the elements of an XML text nest deeper than maxDepth, found in
// one pass without recursion: comments, CDATA sections, declarations and
// processing instructions are skipped, quoted attribute values may hold '>'.
bool nestsDeeperThan (const juce::String& text, int maxDepth)
{
    auto* p = text.toRawUTF8();
    int depth = 0;

    // Moves p behind the given terminator. If the terminator is missing, p goes to the closing
    // zero, which ends the scan.
    auto skipPast = [&p] (const char* end)
    {
        auto* found = std::strstr (p, end);
        p = found != nullptr ? found + std::strlen (end) : p + std::strlen (p);
    };

    while (*p != 0)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        // Comments and CDATA sections are tested before the general "<!" case because their
        // content may hold a '>': in "<!-- a > b -->" that case would stop too early.
        if (std::strncmp (p, "<!--", 4) == 0)
            skipPast ("-->");
        else if (std::strncmp (p, "<![CDATA[", 9) == 0)
            skipPast ("]]>");
        else if (p[1] == '?')
            skipPast ("?>");
        else if (p[1] == '!')
            skipPast (">");
        else if (p[1] == '/')
        {
            --depth;
            skipPast (">");
        }
        else
        {
            // A start tag: to its '>' outside quotes; "/>" closes it at once.
            char quote = 0;
            // Remembers the last character before the '>', which tells "<a/>" from "<a>".
            char previous = 0;
            ++p;

            while (*p != 0 && (quote != 0 || *p != '>'))
            {
                if (quote != 0 && *p == quote)
                    quote = 0;
                else if (quote == 0 && (*p == '"' || *p == '\''))
                    quote = *p;

                previous = *p++;
            }

            if (*p == '>')
                ++p;

            // The order of the test matters, since a self-closing tag must not raise the depth.
            // With maxDepth 2, "<a><b/></a>" goes to 1 and back to 0, while "<a><b><c>" reaches 3
            // and returns true at c.
            if (previous != '/' && ++depth > maxDepth)
                return true;
        }
    }

    return false;
}

// A file that exists but does not parse is kept aside rather than silently
// overwritten by the next save.
void keepCorruptFileAside (const juce::File& file)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const auto aside = file.getSiblingFile (file.getFileName() + ".corrupt-" + stamp);
    // The stamp has a resolution of one second, so a second bad file within that second needs
    // another name. moveFileTo replaces an existing target, which would lose the copy kept
    // earlier.
    const auto target = aside.exists() ? aside.getNonexistentSibling (false) : aside;

    if (file.moveFileTo (target))
        VeskLogger::getInstance().logWarning ("Options::saveOption:", "The options file could not be read; it was kept as " + target.getFullPathName());
    else
        VeskLogger::getInstance().logWarning ("Options::saveOption:", "The options file could not be read and could not be kept aside");
}

// Writes the whole tree, not just the changed option. The caller holds the store mutex, and
// failures are logged rather than returned.
void writeTree()
{
    auto& tree = optionsTree();
    if (! tree.isValid())
        return;

    const auto file = Options::getOptionsFile();
    const auto xml = tree.createXml();

    // createDirectory also creates missing parents. If it fails, the write is still attempted and
    // reports its own failure.
    if (! file.getParentDirectory().isDirectory() && ! file.getParentDirectory().createDirectory())
        VeskLogger::getInstance().logWarning ("Options::saveOption:", "Couldn't create directory.");

    if (xml == nullptr || ! xml->writeTo (file))
        VeskLogger::getInstance().logWarning ("Options::saveOption:", "Couldn't write file.");
}

void notify (const juce::Identifier& key)
{
    // A null key is how a caller saves without telling anyone, as the audio setup does.
    if (key.isNull())
        return;

    // There is no instance after shutdown, and then nobody is told. The notification is
    // asynchronous, so listeners run later on the message thread and not inside the setter.
    if (auto* store = Options::getInstance())
        store->sendOptionChanged (key, true);
}

// Makes an item fit for joining with the separator. With separator "," the item "a,b%" becomes
// "a%2Cb%25". The percent sign is escaped too, so that unescapeListItem can tell an escape from a
// literal one. Each character of the separator counts on its own.
juce::String escapeListItem (const juce::String& item, const juce::String& separator)
{
    juce::String out;
    for (auto c : item)
    {
        if (c == '%' || separator.containsChar (c))
            out << "%" << juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 2);
        else
            out << juce::String::charToString (c);
    }
    return out;
}

juce::String unescapeListItem (const juce::String& item, const juce::String& separator)
{
    if (! item.containsChar ('%'))
        return item;

    juce::String out;
    for (int i = 0; i < item.length(); ++i)
    {
        // Two more characters must follow the percent sign; a shorter rest is copied as it stands.
        if (item[i] == '%' && i + 2 < item.length())
        {
            const auto hex = item.substring (i + 1, i + 3);
            const auto c = (juce::juce_wchar) hex.getHexValue32();
            // Only codes that escapeListItem would have produced are decoded. With separator ","
            // the text "100%41" stays as it is, because 41 is "A", which is never escaped.
            if (hex.length() == 2 && hex.containsOnly ("0123456789ABCDEFabcdef") && (c == '%' || separator.containsChar (c)))
            {
                out << juce::String::charToString (c);
                // Together with the loop's own step this passes all three characters of the
                // escape.
                i += 2;
                continue;
            }
        }
        out << juce::String::charToString (item[i]);
    }
    return out;
}

// The map is kept as two parallel lists, and entry i of one belongs to entry i of the other.
const juce::Identifier remapperKeysKey ("RemapperMap_keys");
const juce::Identifier remapperValsKey ("RemapperMap_vals");

// juce::File expects an absolute path, so the check comes before the construction. Whether the
// folder exists is not tested.
juce::File folderOrDocuments (const juce::String& text)
{
    if (text.isNotEmpty() && juce::File::isAbsolutePath (text))
        return juce::File (text);
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}
} // namespace

const char* const Options::defaultApiHostUrl = "https://127.0.0.1:8443";

Options::~Options()
{
    // The tree outlives this object, so its content has to be released explicitly. The flag set
    // below then keeps getInstance from creating a second store.
    releaseTree();
    const std::lock_guard<std::mutex> guard (instanceMutex());
    instance = nullptr;
    instanceDeleted = true;
}

// Creates the store on first use. It returns null after the store has been destroyed, so callers
// have to test the result, as notify does.
Options* Options::getInstance()
{
    const std::lock_guard<std::mutex> guard (instanceMutex());
    if (instance == nullptr && ! instanceDeleted)
        instance = new Options();
    return instance;
}

juce::File Options::getOptionsFile() { return ResourceUtilities::getAppDataFolder().getChildFile ("Settings").getChildFile ("options.xml"); }

// Turns any suffix into characters that may follow the key in an XML element name. ASCII letters,
// digits, '_' and '-' stay, and every other byte becomes a dot and two hex digits: "My View" gives
// "My.20View" and "é" gives ".C3.A9". The dot itself becomes ".2E", which keeps the result
// unambiguous for decodeNameSuffix.
juce::String Options::encodeNameSuffix (const juce::String& suffix)
{
    juce::String out;
    const auto utf8 = suffix.toRawUTF8();
    for (auto p = utf8; *p != 0; ++p)
    {
        // Without the unsigned cast a byte above 7F could turn into a negative int and print as
        // eight hex digits.
        const auto b = (unsigned char) *p;
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_' || b == '-')
            out << (char) b;
        else
            out << "." << juce::String::toHexString ((int) b).toUpperCase().paddedLeft ('0', 2);
    }
    return out;
}

juce::String Options::decodeNameSuffix (const juce::String& encoded)
{
    // Collected as bytes, because one character may be spread over several escapes: ".C3.A9" is an
    // "é" only once both bytes are there.
    juce::MemoryOutputStream bytes;
    const auto raw = encoded.toStdString();
    for (size_t i = 0; i < raw.size(); ++i)
    {
        // Both digits are checked first because std::stoi throws on text that is not a number. A
        // dot without two hex digits after it is kept.
        if (raw[i] == '.' && i + 2 < raw.size() && std::isxdigit ((unsigned char) raw[i + 1]) && std::isxdigit ((unsigned char) raw[i + 2]))
        {
            bytes.writeByte ((char) std::stoi (raw.substr (i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
        {
            bytes.writeByte (raw[i]);
        }
    }
    return bytes.toUTF8();
}

juce::String Options::getFullName (const juce::Identifier& key, const juce::String& suffix)
{
    if (suffix.isEmpty())
        return key.toString();
    // The suffix is encoded and the key is not: key AutoHideTargetColumn with suffix "3" gives
    // AutoHideTargetColumn_3.
    return key.toString() + "_" + encodeNameSuffix (suffix);
}

juce::ValueTree Options::loadOptionsTree (const juce::Identifier& name)
{
    // Without this test a late read would load the file again after the store has been released.
    if (instanceDeleted)
        return {};

    const std::lock_guard<std::recursive_mutex> guard (storeMutex());
    loadTreeIfNeeded();
    const auto& tree = optionsTree();
    // The result is a handle to the live node and not a copy; code that reads it takes the store
    // mutex first, as getValue does.
    return tree.isValid() ? tree.getChildWithName (name) : juce::ValueTree();
}

juce::String Options::getValue (const juce::Identifier& key, const juce::String& defaultValue, const juce::String& suffix)
{
    if (instanceDeleted)
        return defaultValue;

    // Taken here as well as in loadOptionsTree, so that the node cannot change between finding it
    // and reading its property.
    const std::lock_guard<std::recursive_mutex> guard (storeMutex());
    const auto child = loadOptionsTree (getFullName (key, suffix));
    // An option stored as empty text is returned as empty here; the default applies only if the
    // element or its property is missing.
    if (child.isValid() && child.hasProperty (valueProperty))
        return child[valueProperty].toString();
    return defaultValue;
}

bool Options::getBool (const juce::Identifier& key, bool defaultValue, const juce::String& suffix)
{
    // The empty default makes a missing option and an empty one look alike, and both give
    // defaultValue. Other text is read as an integer, so "1" is true while "0" and also "true" are
    // false.
    const auto text = getValue (key, {}, suffix);
    return text.isEmpty() ? defaultValue : text.getIntValue() != 0;
}

int Options::getInt (const juce::Identifier& key, int defaultValue, const juce::String& suffix)
{
    // Text that does not start with a number reads as 0 and not as the default; "12abc" reads as
    // 12.
    const auto text = getValue (key, juce::String (defaultValue), suffix);
    return text.isEmpty() ? defaultValue : text.getIntValue();
}

double Options::getDouble (const juce::Identifier& key, double defaultValue, const juce::String& suffix)
{
    const auto text = getValue (key, juce::String::formatted ("%f", defaultValue), suffix);
    return text.isEmpty() ? defaultValue : text.getDoubleValue();
}

juce::StringArray Options::getStringList (const juce::Identifier& key, const juce::String& suffix, const juce::String& separator)
{
    juce::StringArray list;
    const auto text = getValue (key, {}, suffix);
    // Each character of separator splits the text, and empty items are kept: "a,,b" gives three
    // entries. getRemapperMap needs this to keep its two lists in step.
    if (text.isNotEmpty())
        list.addTokens (text, separator, {});
    return list;
}

void Options::setValue (const juce::Identifier& key, const juce::String& value, const juce::String& suffix)
{
    // The node carries the full name including the suffix, while the key passed on for the
    // notification stays plain.
    juce::ValueTree node (getFullName (key, suffix));
    node.setProperty (valueProperty, value, nullptr);
    saveOption (node, key);
}

void Options::setBool (const juce::Identifier& key, bool value, const juce::String& suffix) { setValue (key, value ? "1" : "0", suffix); }

void Options::setInt (const juce::Identifier& key, int value, const juce::String& suffix) { setValue (key, juce::String (value), suffix); }

void Options::setDouble (const juce::Identifier& key, double value, const juce::String& suffix)
{
    // "%f" keeps six decimals, so 0.1234567 is stored as 0.123457.
    setValue (key, juce::String::formatted ("%f", value), suffix);
}

void Options::setStringList (const juce::Identifier& key, const juce::StringArray& list, const juce::String& suffix, const juce::String& separator)
{
    // Items are joined as they are, so none may contain a separator character; setRemapperMap
    // escapes its items for that reason.
    setValue (key, list.joinIntoString (separator), suffix);
}

// Every stored change of a value passes through here. The node replaces the whole element of the
// same name, and an invalid node is ignored.
void Options::saveOption (juce::ValueTree node, const juce::Identifier& key)
{
    if (instanceDeleted || ! node.isValid())
        return;

    {
        const std::lock_guard<std::recursive_mutex> guard (storeMutex());
        auto& tree = optionsTree();
        const auto file = getOptionsFile();

        // The file, not memory, is the starting point of every save, so that
        // a change by another writer of the file since the last save survives.
        if (file.existsAsFile())
        {
            if (auto xml = parseOptionsFile (file))
                tree = juce::ValueTree::fromXml (*xml);
            else
                keepCorruptFileAside (file);
        }

        // Reached with an invalid tree on a first save or after an unreadable file. If options are
        // already in memory while the file is gone, the tree is still valid and is written out in
        // full.
        if (! tree.isValid())
            tree = juce::ValueTree (optionsType);

        const auto existing = tree.getChildWithName (node.getType());
        // The old element has to go first: getChildWithName returns the first match, so a new one
        // appended behind it would never be read.
        if (existing.isValid())
            tree.removeChild (existing, nullptr);

        tree.appendChild (node, nullptr);
        writeTree();
    }

    // Called outside the block above, so the store mutex is not held while the instance is looked
    // up and the message is posted.
    notify (key);
}

// Listeners are not told of a removal, since only saveOption calls notify.
void Options::removeOption (const juce::Identifier& key, const juce::String& suffix)
{
    if (instanceDeleted)
        return;

    const std::lock_guard<std::recursive_mutex> guard (storeMutex());
    auto& tree = optionsTree();
    if (! tree.isValid())
        return;

    const auto existing = tree.getChildWithName (getFullName (key, suffix));
    if (existing.isValid())
        tree.removeChild (existing, nullptr);

    writeTree();
}

std::unique_ptr<juce::XmlElement> Options::parseOptionsFile (const juce::File& file)
{
    // Null means both "no file" and "not readable", which is why saveOption tests for the file
    // itself before keeping it aside.
    if (! file.existsAsFile())
        return {};

    return parseOptionsText (file.loadFileAsString());
}

std::unique_ptr<juce::XmlElement> Options::parseOptionsText (const juce::String& text)
{
    // Not logged here: the logger reads an option when it is first made.
    if (nestsDeeperThan (text, maxNestingDepth))
        return {};

    // tinyxml2 rather than juce::XmlDocument, whose 7.0.5 parser can loop
    // for ever on a malformed file (and then hang every start).
    tinyxml2::XMLDocument document (true, tinyxml2::PRESERVE_WHITESPACE);
    const auto* utf8 = text.toRawUTF8();

    // The length is counted in bytes; text.length() counts characters and would cut off a text
    // with an "é" in it. An empty file fails here and so counts as unreadable.
    if (document.Parse (utf8, std::strlen (utf8)) != tinyxml2::XML_SUCCESS || document.RootElement() == nullptr)
        return {};

    return toJuceElement (*document.RootElement());
}

void Options::releaseTree()
{
    const std::lock_guard<std::recursive_mutex> guard (storeMutex());
    // Drops the content held in memory; while the store lives, the next read loads the file again.
    optionsTree() = juce::ValueTree();
}

void Options::saveAudioSetup (juce::AudioDeviceManager& deviceManager)
{
    // createStateXml may return null when no device settings were chosen explicitly; the setup
    // stored earlier then stays.
    if (auto state = deviceManager.createStateXml())
        saveAudioSetupState (*state);
}

void Options::saveAudioSetupState (const juce::XmlElement& state)
{
    juce::ValueTree node (OptionKeys::audioSetup);
    node.appendChild (juce::ValueTree::fromXml (state), nullptr);
    // The empty key suppresses the notification.
    saveOption (node, {});
}

std::unique_ptr<juce::XmlElement> Options::getAudioSetup()
{
    const std::lock_guard<std::recursive_mutex> guard (storeMutex());
    const auto node = loadOptionsTree (OptionKeys::audioSetup);
    if (! node.isValid() || node.getNumChildren() == 0)
        return nullptr;
    // The XML is built afresh and belongs to the caller, so it stays valid when the tree changes.
    return node.getChild (0).createXml();
}

void Options::setRemapperMap (const juce::StringPairArray& map, const juce::String& suffix, const juce::String& separator)
{
    if (map.size() == 0)
    {
        // An empty map removes both lists, because an empty text could not be told from a list
        // with one empty item.
        removeOption (remapperKeysKey, suffix);
        removeOption (remapperValsKey, suffix);
        return;
    }

    // Items are escaped so that a path containing the separator round-trips.
    juce::StringArray keys, values;
    for (int i = 0; i < map.size(); ++i)
    {
        keys.add (escapeListItem (map.getAllKeys()[i], separator));
        values.add (escapeListItem (map.getAllValues()[i], separator));
    }
    setValue (remapperKeysKey, keys.joinIntoString (separator), suffix);
    setValue (remapperValsKey, values.joinIntoString (separator), suffix);
}

juce::StringPairArray Options::getRemapperMap (const juce::String& suffix, const juce::String& separator)
{
    const auto keys = getStringList (remapperKeysKey, suffix, separator);
    const auto values = getStringList (remapperValsKey, suffix, separator);

    // Keys are compared without regard to case, so of two keys that differ only in case the later
    // value wins.
    juce::StringPairArray map (true);
    for (int i = 0; i < keys.size(); ++i)
    {
        const auto k = unescapeListItem (keys[i], separator);
        // If the list of values is shorter, the remaining keys map to themselves.
        const auto v = i < values.size() ? unescapeListItem (values[i], separator) : k;
        map.set (k, v);
    }
    return map;
}

// ---------------------------------------------------------------------------
juce::String Options::getDefaultRenderer() { return getValue (OptionKeys::DefaultRenderer, "OpenGL Renderer"); }
double Options::getUIScaleFactor() { return getDouble (OptionKeys::optionUIScaleFactor, 1.0); }
int Options::getDefaultLogLevel() { return getInt (OptionKeys::DefaultLogLevel, 1); }

bool Options::isLogCategoryEnabled (int category, const juce::String& suffix)
{
    // Category 3 with suffix "x" is read from VeskLogCategory_3_x; a category that was never
    // stored counts as disabled.
    return getBool (juce::Identifier ("VeskLogCategory_" + juce::String (category)), false, suffix);
}

void Options::setLogCategoryEnabled (int category, bool enabled, const juce::String& suffix)
{
    setBool (juce::Identifier ("VeskLogCategory_" + juce::String (category)), enabled, suffix);
}

bool Options::getAutoHideTargetColumn()
{
    // Without a stored preset the suffix is "-1", giving AutoHideTargetColumn_-1. The setter
    // derives the suffix in the same way, so both reach the same element.
    const auto preset = getInt (OptionKeys::CurrentViewPreset, -1);
    return getBool (OptionKeys::AutoHideTargetColumn, true, juce::String (preset));
}

void Options::setAutoHideTargetColumn (bool hide)
{
    // Stored per view preset; the notification carries the plain key, which
    // is what listeners compare with.
    const auto preset = getInt (OptionKeys::CurrentViewPreset, -1);
    setBool (OptionKeys::AutoHideTargetColumn, hide, juce::String (preset));
}

juce::File Options::getRelinkFolder() { return folderOrDocuments (getValue (OptionKeys::optionRelinkFolder)); }
juce::File Options::getExportCSVFolder() { return folderOrDocuments (getValue (OptionKeys::ExportCSVFolder)); }
juce::File Options::getImageFolder() { return folderOrDocuments (getValue (OptionKeys::ImageFolder)); }
int Options::getTransferFormat() { return getInt (OptionKeys::TransferFormat, 1); }
juce::String Options::getTranslationSourceLanguage() { return getValue (OptionKeys::TranslationSourceLanguage, "auto"); }
juce::String Options::getInternalApiHostUrl() { return getValue (OptionKeys::InternalApiHostUrl, defaultApiHostUrl); }
bool Options::getAutoplayEnabled() { return getBool (OptionKeys::AutoplayEnabled, true); }
bool Options::getStopPlaybackOnSearch() { return getBool (OptionKeys::StopPlaybackOnSearch, true); }
bool Options::getFollowSystemOutputDevice() { return getBool (OptionKeys::FollowSystemOutputDevice, true); }
bool Options::getThesaurusEnabled() { return getBool (OptionKeys::ThesaurusEnabled, true); }
bool Options::getScoreTextSearchResults() { return getBool (OptionKeys::ScoreTextSearchResults, false); }
bool Options::getHighlightTermText() { return getBool (OptionKeys::highlightTermText, true); }
bool Options::getHighlightTermBackground() { return getBool (OptionKeys::highlightTermBackground, true); }
bool Options::getTranslateEnabled() { return getBool (OptionKeys::TranslateEnabled, false); }
bool Options::getAutocompleteEnabled() { return getBool (OptionKeys::AutocompleteEnabled, true); }
bool Options::getCheckForUpdatesEnabled() { return getBool (OptionKeys::CheckForUpdatesEnabled, true); }
bool Options::getOfflineModeEnabled() { return getBool (OptionKeys::OfflineModeEnabled, false); }
bool Options::getLogScanFailures() { return getBool (OptionKeys::OptionLogScanFailures, true); }
bool Options::getImportFolderStructure() { return getBool (OptionKeys::importFolderStructure, true); }
bool Options::getRemapMissingFilesOnly() { return getBool (OptionKeys::RemapperRemapMissingFilesOnly, false); }
bool Options::getFocusFolderAfterExport() { return getBool (OptionKeys::focusFolderAfterExport, true); }
bool Options::getFocusDAWAfterExport() { return getBool (OptionKeys::focusDAWAfterExport, true); }
bool Options::getAutoHideDuringDragDrop() { return getBool (OptionKeys::AutoHideDuringDragDrop, false); }
bool Options::getPropagatePermissions() { return getBool (OptionKeys::PropagatePermissions, true); }
bool Options::getAutoLogoutOnShutdown() { return getBool (OptionKeys::AutoLogoutOnShutdown, false); }

juce::String Options::getDefaultWindowState (const juce::String& panelName)
{
    static const std::map<juce::String, juce::String> defaults {
        { InterfaceNames::fileInfoPanel, "dockedRight" },
        { "SearchFilters", "748 89 331 182" },
        { InterfaceNames::collectionsPanel, "270 117 426 278" },
    };
    // The lookup is exact, case included; a panel that is not in the map gets an empty text.
    const auto it = defaults.find (panelName);
    return it != defaults.end() ? it->second : juce::String();
}

// ---------------------------------------------------------------------------
const char* const Options::originalFormat = "Original";

const juce::StringArray& Options::getExportDestinationNames()
{
    // Built once, in the order of Destinations::allExportDestinations.
    static const juce::StringArray names = []
    {
        juce::StringArray result;
        for (auto d : Destinations::allExportDestinations)
            result.add (Destinations::getName (d));
        return result;
    }();
    return names;
}

std::optional<juce::Identifier> Options::getExportOptionKey (ExportTable table, ExportDestination destination)
{
    using namespace OptionKeys;
    // One row per table, one column per destination in the order of the enum.
    static const juce::Identifier* const keys[][5] = {
        { &WholeFileEnabledProTools, &WholeFileEnabledReaper, &WholeFileEnabledPremiere, &WholeFileEnabledDragDrop, &WholeFileEnabledFolder },
        { &AutoFindProToolsPath, &AutoFindReaperPath, &AutoFindPremierePath, &AutoFindDragDropPath, &AutoFindFolderPath },
        { &SendToBinOnlyProTools, &SendToBinOnlyReaper, &SendToBinOnlyPremiere, &SendToBinOnlyDragDrop, &SendToBinOnlyFolder },
        { &ExportHighQualityProTools, &ExportHighQualityReaper, &ExportHighQualityPremiere, &ExportHighQualityDragDrop, &ExportHighQualityFolder },
        { &TransferSampleRateProTools, &TransferSampleRateReaper, &TransferSampleRatePremiere, &TransferSampleRateDragDrop, &TransferSampleRateFolder },
        { &TransferBitDepthProTools, &TransferBitDepthReaper, &TransferBitDepthPremiere, &TransferBitDepthDragDrop, &TransferBitDepthFolder },
        { &ExportPathProTools, &ExportPathReaper, &ExportPathPremiere, &ExportPathDragDrop, &ExportPathFolder },
        { &HandleSizeProTools, &HandleSizeReaper, &HandleSizePremiere, nullptr, nullptr }, // no handles for the last two
    };

    // The enum values serve directly as indices, so reordering ExportTable or ExportDestination
    // without reordering the table would silently pick another option's key.
    const auto* key = keys[static_cast<size_t> (table)][static_cast<size_t> (destination)];
    if (key == nullptr)
        return std::nullopt;
    return *key;
}

bool Options::isWholeFileEnabled (ExportDestination destination)
{
    // For these two the answer is fixed and a stored value is not consulted.
    if (destination == ExportDestination::dragAndDrop || destination == ExportDestination::folderOnDisk)
        return false;
    // The result is dereferenced without a test, here and in the getters below, because every row
    // except the handle sizes has a key for all five destinations.
    return getBool (*getExportOptionKey (ExportTable::wholeFile, destination), true);
}

bool Options::getAutoFindPath (ExportDestination destination) { return getBool (*getExportOptionKey (ExportTable::autoFindPath, destination), true); }

bool Options::getSendToBinOnly (ExportDestination destination) { return getBool (*getExportOptionKey (ExportTable::sendToBinOnly, destination), false); }

bool Options::getExportHighQuality (ExportDestination destination)
{
    // High quality is the default everywhere except for drag and drop.
    return getBool (*getExportOptionKey (ExportTable::exportHighQuality, destination), destination != ExportDestination::dragAndDrop);
}

juce::String Options::getTransferSampleRate (ExportDestination destination)
{
    return getValue (*getExportOptionKey (ExportTable::transferSampleRate, destination), destination == ExportDestination::proTools ? "48000" : originalFormat);
}

juce::String Options::getTransferBitDepth (ExportDestination destination)
{
    return getValue (*getExportOptionKey (ExportTable::transferBitDepth, destination), destination == ExportDestination::proTools ? "24" : originalFormat);
}

juce::File Options::getExportPath (ExportDestination destination)
{
    const auto text = getValue (*getExportOptionKey (ExportTable::exportPath, destination));
    if (text.isEmpty() || ! juce::File::isAbsolutePath (text))
        return getDefaultExportFolder();
    return juce::File (text);
}

double Options::getHandleSize (ExportDestination destination)
{
    const auto key = getExportOptionKey (ExportTable::handleSize, destination);
    // Drag and drop and folders have no key and always get the default.
    return key ? getDouble (*key, defaultHandleSize) : defaultHandleSize;
}

// The name forms: the name is turned into a destination here, and only here;
// a name that is no destination gets the reading of no stored option.
namespace
{
// Shared by all the name forms below. Result is deduced from the fallback, and the reader's answer
// is converted to it. For "Foo", which is no destination, isWholeFileEnabled gives true, whereas
// drag and drop is a known destination and gives false.
template <typename Result, typename Read>
Result readByName (const juce::String& name, Result ofUnknownName, Read read)
{
    const auto destination = Destinations::exportDestinationFromName (name);
    return destination ? Result (read (*destination)) : ofUnknownName;
}
} // namespace

std::optional<juce::Identifier> Options::getExportOptionKey (ExportTable table, const juce::String& destination)
{
    // Nothing is returned either for an unknown name or for a destination without a handle size;
    // the caller cannot tell the two apart.
    return readByName (destination, std::optional<juce::Identifier>(), [table] (ExportDestination d) { return getExportOptionKey (table, d); });
}

bool Options::isWholeFileEnabled (const juce::String& destination)
{
    return readByName (destination, true, [] (ExportDestination d) { return isWholeFileEnabled (d); });
}

bool Options::getAutoFindPath (const juce::String& destination)
{
    return readByName (destination, true, [] (ExportDestination d) { return getAutoFindPath (d); });
}

bool Options::getSendToBinOnly (const juce::String& destination)
{
    return readByName (destination, false, [] (ExportDestination d) { return getSendToBinOnly (d); });
}

bool Options::getExportHighQuality (const juce::String& destination)
{
    return readByName (destination, true, [] (ExportDestination d) { return getExportHighQuality (d); });
}

juce::String Options::getTransferSampleRate (const juce::String& destination)
{
    // The fallback is wrapped in a juce::String so that Result becomes that type; with the bare
    // pointer the conversion of the reader's text would not compile.
    return readByName (destination, juce::String (originalFormat), [] (ExportDestination d) { return getTransferSampleRate (d); });
}

juce::String Options::getTransferBitDepth (const juce::String& destination)
{
    return readByName (destination, juce::String (originalFormat), [] (ExportDestination d) { return getTransferBitDepth (d); });
}

juce::File Options::getExportPath (const juce::String& destination)
{
    // The fallback folder is worked out before the call, even when the name turns out to be known.
    return readByName (destination, getDefaultExportFolder(), [] (ExportDestination d) { return getExportPath (d); });
}

double Options::getHandleSize (const juce::String& destination)
{
    return readByName (destination, defaultHandleSize, [] (ExportDestination d) { return getHandleSize (d); });
}

juce::File Options::getDefaultExportFolder()
{
    const auto profile = ResourceUtilities::detail::usableBaseFolder (juce::File::getSpecialLocation (juce::File::userHomeDirectory), "profile");
    // getChildFile only builds a path, so neither subfolder is created here.
    return profile.getChildFile ("Downloads").getChildFile ("Orvanta Audio");
}
