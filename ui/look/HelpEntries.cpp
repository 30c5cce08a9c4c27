/*
 * Supplies the help texts that describe the parts of the interface, looked up by a five-digit id.
 * The texts sit in one constant table inside getAll, which is built on the first call and then
 * shared by later callers. The lookup by id goes through the same table and hands out a pointer
 * into it, so no text is copied on the way to the caller. The table is not changed after it is
 * built, which is what lets callers hold on to those references and pointers while the program
 * runs.
 */
#include "ui/look/HelpEntries.h"

// Returns the table itself by reference, in the order its rows are written. The rows are kept in
// ascending id order, so a caller that walks the list meets a panel before its parts. The lookup
// by id does not depend on that order, but a new row placed elsewhere would change the sequence
// such a caller sees.
const std::vector<HelpEntries::Entry>& HelpEntries::getAll()
{
    // A function-local static is initialised once, when control first reaches it, even if several
    // threads arrive together, and this also avoids any dependence on the order in which other
    // files' globals are set up. The first two digits of an id group the rows: 03000 is the
    // waveform view, and 03001 to 03011 are its parts. Ids must stay unique, since a lookup stops
    // at the first match. Some texts, such as 00002 and 05000, contain line breaks that separate
    // sections or syntax examples. Row 08000 describes no single element; it tells the user to
    // hover over one.
    static const std::vector<Entry> entries {
        { "00000", "Collections Panel",
          "The Collections panel allows you to organize your sounds to best suit your workflow needs and also allows you to choose which sounds are included in a search. You can select whether to search through your entire library of sounds and music, or any other combination of collections." },
        { "00001", "Collection",
          "A single collection contains any number of sounds. For example, it could be used for small playlists of sounds you are putting together into a single scene, or it could be an entire database of thousands of sounds. Collections are very flexible and can be reordered and nested within each other however you like." },
        { "00002", "Collection Section",
          "Collections are grouped into sections:\n\nMy Collections - All the collections tied to your Orvanta account \nSystem Collections - Collections tied to the current machine that don't sync with your account" },
        { "00003", "Collection Search State",
          "The magnifying glass indicates whether or not sounds from that Collection will be included in the search results. A crossed-out magnifying glass means those sounds will not be included in search results. Click the magnifying glasses, or Collection names, to toggle selections. Alternatively, clicking directly on a collection's name area will quickly solo only that collection, meaning the other collections' magnifying glass icons will now show as disabled." },
        { "00004", "Search All Button",
          "The Search All Button is used to quickly enable all collections for searching. Press the dropdown arrow in order to select which of the various sections you want to be included when the All Button is pressed. For example, you can leave out the System Collections so that pressing the All Button only searches My Collections." },
        { "00005", "Target Collection",
          "Clicking this button, which shows up only when hovering over the collections, will target this collection. That means when browsing through sounds in the results list, you can now use the 'T' keyboard shortcut to quickly add the selected sounds to the targeted collection." },
        { "00006", "Add Collection", "Creates a new collection as a child of the current collection or section header." },
        { "00007", "Customize Collection", "Opens a popup menu with additional collection properties and actions. See below for more details." },
        { "01000", "Results List",
          "The Results List shows the sounds and metadata matching your current search. Click on the results list header to sort by different fields. Press the Column View Options button in the upper left to select which fields you want displayed in the results list. For some cloud collections, sorting is not possible for some fields. This is a limitation of the various cloud APIs we use." },
        { "01001", "Column View Options", "Use the checkmark boxes to select which columns to view in the results list and which ones to hide." },
        { "01002", "Location Indicator",
          "A computer icon represents a local file, that is stored on your device. A cloud icon represents a cloud sound, which is streamed only when clicked on." },
        { "01003", "Filter Bubbles",
          "Filter bubbles show all active search terms and search filters. Press the X button to remove that term or filter from your search. If you have lots of filter bubbles, you can scroll them left and right" },
        { "02000", "File Info Panel",
          "The File Info Panel shows the complete metadata and artwork of a selected sound. When multiple sounds are selected in the results list, only the metadata shared by all selected sounds is shown. To edit, double click on a field's value. Right click a value to copy." },
        { "02001", "File Artwork",
          "This displays any artwork embedded in the audio file. Add your own images to a sound by dragging and dropping an image file to the artwork area." },
        { "03000", "Waveform View",
          "Displays the selected sound as a waveform. Here you can also see the playhead state, click around to move the playback position, and set any loop markers by clicking and dragging across the waveform left or right. Use the mousewheel to zoom in and out of the waveform." },
        { "03001", "Waveform Drag and Drop",
          "Clicking and dragging from the lower area of the waveform allows you to quickly export the audio with a drag and drop action. Once the file is shown as ready to drop you can drop it directly into any other softeware that supports drag and drop." },
        { "03002", "Waveform Timeline",
          "Shows the time in seconds of the waveform from left to right. Tick markers show further divisions between each time stamp." },
        { "03003", "Level Meters", "Shows the output level in decibels of the audio file as it plays. There is one meter per audio channel." },
        { "03004", "Channel Selectors",
          "Allows you to select which audio channels to play or mute. You can make multiple selections by holding Command and clicking. When only one channel is selected, the output will play as dual mono in left and right outputs, but when actually exporting, it will export only a single mono channel." },
        { "03005", "Sum to Mono", "Sums all audio channels to mono." },
        { "03006", "Play/Stop", "Toggles the audio playback." },
        { "03007", "Reverse", "Reverses the audio playback." },
        { "03008", "Loop",
          "Loops the audio playback. This will cause the playback to automatically loop back to the beginning (or loop start marker) when it reaches the end of the sound (or a loop end marker)." },
        { "03009", "Gain Slider",
          "Adjusts the gain of the output playback for monitoring purposes only. This will not be reflected in the output level meter, nor will changes in gain get added to exported audio. Double click to immediately reset to zero additional gain." },
        { "03010", "Speed Slider",
          "Adjusts the speed and pitch of the audio playback. Any changes to speed will be included when exporting the audio. Slide right to increase speed and left to decrease. Double click to immediately reset it to zero." },
        { "03011", "Waveform Zoom Slider",
          "Adjusts the vertical zoom of the waveform. This will remain set even when selecting other sounds. Double click to reset immediately back to no zoom." },
        { "04000", "Send To Menu",
          "Use this menu to set the export preferences. You can select a destination software, audio properties, and various other settings. When ready to export use the green arrow Send Button in order to export your file." },
        { "05000", "Search Bar",
          "Type in search terms here and press enter. Press the magnifying glass icon to access your search history.\nBy default, Orvanta will search for sounds with metadata containing all search terms that are separated by spaces.  Use the following syntax for more advanced searching:\n\nSEARCH OPERATORS:\ndog == CONTAINS the string 'dog' (dog, dogs, bulldog, etc.) [default]\n\"dog\" == EQUALS the string 'dog' (only _exact_ match 'dog')\ndog* == STARTSWITH the string 'dog' (dog, dogs, but not bulldog) \n*dog == ENDSWITH the string 'dog' (dog, bulldog, but not dogs)\n\nLOGIC OPERATORS:\n-dog == NOT: NOT CONTAINS the string 'dog' (excludes any matches that contain 'dog')\ndog cat == AND: CONTAINS 'dog' AND CONTAINS 'cat' (must contain both terms) [default]\n(dog, cat) == OR: CONTAINS 'dog' OR CONTAINS 'cat' (matches either term)\n\nCOMBINING TERMS and OPERATORS:\nAll terms (operands) and operators can be combined, and used in a single query, e.g.:\n\"antique\" car (horn, honk*) -cartoon == EQUALS 'antique' AND CONTAINS 'car' AND (CONTAINS 'horn' OR STARTSWITH 'honk') AND NOT CONTAINS 'cartoon'\n...where each term, separated by space, appends the term to the search query with an (implied) AND operator.\n\n" },
        { "06000", "Status Bar",
          "Shows the current state of cloud syncing within Orvanta. If any errors occur during syncing, you will see an error message and a retry button here." },
        { "06001", "Selected Items Count", "Shows the number of files that are currently selected." },
        { "06002", "File Properties", "Shows some basic properties of the selected audio file. Bit depth, sample rate, and file length in seconds." },
        { "07000", "Import Panel",
          "To import your own sounds into Orvanta simply drag and drop files into the app. You can drop files either in the Import Panel, or directly into custom collections in the Collections Panel on the left. Alternatively, you can use a file browser by clicking the Browse button in the Import Panel." },
        { "08000", "", "Hover over elements in the UI to learn about their functionality here." },
        { "09000", "Account Panel", "View your account information here, or log out of your account." },
    };
    // Returning a reference is valid because the static outlives the call; it is destroyed only
    // when the program exits. A caller that stores the result by value copies the whole table.
    return entries;
}

// Scans the table from the start and returns the address of the first row with this id, or null if
// there is none, so callers must check the result before using it. The ids are compared as text,
// not as numbers, so leading zeros count: "03005" finds the Sum to Mono row, while "3005" finds
// nothing. The returned row belongs to the table and must not be deleted.
const HelpEntries::Entry* HelpEntries::find (const juce::String& id)
{
    // The loop variable has to be a reference. With a plain auto it would be a copy local to the
    // loop, and the address returned below would dangle as soon as the function ended. A linear
    // scan is enough for a table of a few dozen rows and needs no second index to be kept in step
    // with it.
    for (const auto& e : getAll())
        if (e.id == id)
            return &e;
    // Reached only after each row has been compared without a match. An unknown id is reported
    // through the null result alone; nothing is logged and no default row takes its place.
    return nullptr;
}
