/*
 * Carries edits made on copied records back into the result rows with the same id, by going
 * through the rows, finding the first edited record that matches and copying its properties one by
 * one.
 */
#include "app/ops/FileInfoEdits.h"

#include "core/SoundFields.h"
#include "search/VeskSearchManager.h"

void FileInfoEdits::copyIntoResults (const std::vector<VeskSound>& edited, const juce::SparseSet<int>& rows, VeskSearchManager& results)
{
    for (int i = 0; i < rows.size(); ++i)
    {
        const int row = rows[i];
        juce::String uuid;
        results.readResult (row, [&] (const VeskSound& sound) { uuid = sound.getProperty (SoundFields::veskUUID).toString(); });
        // Without this test a row with no id would match an edited record that has none either.
        if (uuid.isEmpty())
            continue;

        for (const auto& sound : edited)
        {
            if (sound.getProperty (SoundFields::veskUUID).toString() != uuid)
                continue;
            // Only properties present in the edited record are written; one that the row alone has
            // keeps its value.
            for (int p = 0; p < sound.tree.getNumProperties(); ++p)
            {
                const auto name = sound.tree.getPropertyName (p);
                results.setResultProperty (row, name, sound.tree.getProperty (name));
            }
            break;
        }
    }
}
