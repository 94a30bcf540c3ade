/*
 * Tests the preset Manager through a PresetBench: factory loads, user saves and loads, modified
 * tracking, listing, stepping, adopting a restored state, the input match and deletion. The user
 * folder on disk, reached through Manager::userFolder, is the shared state; tests expect each new
 * bench to start with no such folder. Helpers set and check six session parameters that loads must
 * leave alone, hold a Unix socket open at a preset path, and find a factory preset's index by
 * name.
 */
#include "PresetTestHome.h"
#include "presets/PresetExpansion.h"
#include "presets/PresetTable.h"
#include "support/FileSizeCap.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using hx::presets::Category;
using hx::presets::Manager;
using Bench = hx::test::PresetBench;

const juce::StringArray excludedIds { "in_gain", "out_gain", "bypass", "delta", "latency_class", "os_factor" };

/** Plain values away from every default for the six parameters presets never touch. */
void setSessionParameters (Bench& bench)
{
    bench.setPlain ("in_gain", 7.5f);
    bench.setPlain ("out_gain", -3.0f);
    bench.setPlain ("bypass", 1.0f);
    bench.setPlain ("delta", 1.0f);
    bench.setPlain ("latency_class", 2.0f);
    bench.setPlain ("os_factor", 4.0f);
}

void expectSessionParametersKept (Bench& bench)
{
    // Continuous gains are compared with float tolerance; the stepped parameters must match
    // exactly.
    EXPECT_FLOAT_EQ (bench.plain ("in_gain"), 7.5f);
    EXPECT_FLOAT_EQ (bench.plain ("out_gain"), -3.0f);
    EXPECT_EQ (bench.plain ("bypass"), 1.0f);
    EXPECT_EQ (bench.plain ("delta"), 1.0f);
    EXPECT_EQ (bench.plain ("latency_class"), 2.0f);
    EXPECT_EQ (bench.plain ("os_factor"), 4.0f);
}

/** A Unix socket listening at the file's path for as long as this lives. */
struct ListeningSocket
{
    explicit ListeningSocket (const juce::File& file)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = file.getFullPathName();
        if (path.getNumBytesAsUTF8() >= sizeof (address.sun_path))
            return;
        std::strcpy (address.sun_path, path.toRawUTF8());
        descriptor = socket (AF_UNIX, SOCK_STREAM, 0);
        // bind creates the socket file at the path, and listen with a backlog of 1 makes it a
        // listening socket.
        isListening = bind (descriptor, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0 &&
                      listen (descriptor, 1) == 0;
    }
    ~ListeningSocket() { close (descriptor); }
    // Copying is deleted so that only one object owns the descriptor and closes it.
    ListeningSocket (const ListeningSocket&) = delete;
    ListeningSocket& operator= (const ListeningSocket&) = delete;

    int descriptor = -1;
    bool isListening = false;
};

int factoryIndexOf (const char* name)
{
    const auto& presets = hx::presets::factory();
    for (size_t i = 0; i < presets.size(); ++i)
        if (juce::String (presets[i].name) == name)
            return static_cast<int> (i);
    return -1;
}

TEST (PresetManager, LoadingAFactoryPresetSetsItsValuesAndResetsEverythingElse)
{
    Bench bench;
    // These three are set once before the loop; after the last factory load each must be back at
    // its default, so every load resets whatever its preset does not name.
    bench.setPlain ("sat_nbox", 4.0f);     // never named by a preset
    bench.setPlain ("out_ceiling", -6.0f); // a global no preset sets
    bench.setPlain ("push", 50.0f);

    for (int index = 0; index < static_cast<int> (hx::presets::factory().size()); ++index)
    {
        const auto& preset = hx::presets::factory()[static_cast<size_t> (index)];
        SCOPED_TRACE (preset.name);
        bench.manager.loadFactory (index);

        for (const auto& setting : hx::presets::settingsFor (preset))
        {
            auto& parameter = bench.parameter (setting.id);
            // The parameter holds the value on its own step grid (attack times sit 0.02 ms off the
            // table's whole numbers, for example).
            const auto halfStep = parameter.getNormalisableRange().interval / 2.0f + 1e-4f * std::abs (setting.value);
            EXPECT_NEAR (bench.plain (setting.id), setting.value, halfStep + 1e-5f) << setting.id;
        }
        EXPECT_EQ (bench.manager.currentName(), preset.name);
        EXPECT_EQ (bench.manager.currentCategory(), preset.category);
        EXPECT_EQ (bench.manager.currentNote(), preset.note);
        EXPECT_EQ (bench.manager.designPeakDb(), preset.designPeakDb);
    }
    EXPECT_EQ (bench.plain ("sat_nbox"), 2.0f);
    // The default is held normalised, so it is converted to a plain value before comparing.
    EXPECT_EQ (bench.plain ("out_ceiling"),
               bench.parameter ("out_ceiling").convertFrom0to1 (bench.parameter ("out_ceiling").getDefaultValue()));
    EXPECT_EQ (bench.plain ("push"), 0.0f);
}

TEST (PresetManager, SessionParametersSurviveFactoryAndUserLoads)
{
    Bench bench;
    setSessionParameters (bench);
    bench.manager.loadFactory (0);
    expectSessionParametersKept (bench);

    // A user file written with other values for the six must not bring them along.
    juce::String error;
    // Saving with other values for two of the six, then restoring the helper's values before
    // loading, shows that the file's session values are ignored on load.
    bench.setPlain ("in_gain", -12.0f);
    bench.setPlain ("os_factor", 0.0f);
    ASSERT_TRUE (bench.manager.save ("Other Session", error)) << error;
    setSessionParameters (bench);
    bench.manager.applyUserFile (Manager::userFolder().getChildFile ("Other Session.hxpreset"));
    expectSessionParametersKept (bench);
    EXPECT_EQ (bench.manager.currentName(), "Other Session");
}

TEST (PresetManager, ModifiedTracksPresetParametersOnly)
{
    Bench bench;
    // Before any load there is no snapshot to compare against, so nothing counts as modified.
    EXPECT_FALSE (bench.manager.modified()) << "no snapshot before the first load";

    bench.manager.loadFactory (3);
    EXPECT_FALSE (bench.manager.modified());
    bench.setPlain ("in_gain", 5.0f);
    bench.setPlain ("os_factor", 4.0f);
    EXPECT_FALSE (bench.manager.modified()) << "the session's own parameters are no edit of the preset";

    bench.setPlain ("sat_drive", 13.0f);
    EXPECT_TRUE (bench.manager.modified());

    juce::String error;
    // A save takes a new snapshot, so modified clears even though sat_drive still differs from
    // factory preset 3.
    ASSERT_TRUE (bench.manager.save ("Round Mine", error)) << error;
    EXPECT_FALSE (bench.manager.modified());
    bench.setPlain ("clip_mus_h", 3.0f);
    EXPECT_TRUE (bench.manager.modified());
    bench.manager.applyUserFile (Manager::userFolder().getChildFile ("Round Mine.hxpreset"));
    EXPECT_FALSE (bench.manager.modified());
    EXPECT_FLOAT_EQ (bench.plain ("sat_drive"), 13.0f);
    // clip_mus_h returns to 8, the value it held when Round Mine was saved.
    EXPECT_EQ (bench.plain ("clip_mus_h"), 8.0f);
}

TEST (PresetManager, SaveWritesTheFileFormatUnderALegalName)
{
    Bench bench;
    bench.manager.loadFactory (factoryIndexOf ("Kit Glue"));
    // editorScale lives in the host state tree: it must be left out of the file but remain in the
    // state.
    bench.host.state.state.setProperty ("editorScale", 1.5, nullptr);

    juce::String error;
    // Surrounding spaces are trimmed from both the preset name and the file name.
    ASSERT_TRUE (bench.manager.save ("  Drum Bus  ", error)) << error;
    const auto file = Manager::userFolder().getChildFile ("Drum Bus.hxpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml"));

    const auto root = juce::XmlDocument::parse (file);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "HXPRESET");
    // Exactly four attributes, in this order, on the root.
    ASSERT_EQ (root->getNumAttributes(), 4);
    const char* attributeOrder[] { "name", "category", "designPeak", "schemaVersion" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (root->getAttributeName (i), attributeOrder[i]);
    EXPECT_EQ (root->getStringAttribute ("name"), "Drum Bus");
    EXPECT_EQ (root->getStringAttribute ("category"), "User");
    EXPECT_DOUBLE_EQ (root->getDoubleAttribute ("designPeak"), -6.0); // Kit Glue's design peak
    EXPECT_EQ (root->getIntAttribute ("schemaVersion"), 1);

    ASSERT_EQ (root->getNumChildElements(), 1);
    const auto* state = root->getChildElement (0);
    EXPECT_EQ (state->getTagName(), "Halvex");
    EXPECT_FALSE (state->hasAttribute ("editorScale"));
    // presetName holds the name from before the save, because the state is written before the
    // manager takes the new identity.
    EXPECT_EQ (state->getStringAttribute ("presetName"), "Kit Glue") << "the state as it stood before the save";
    EXPECT_EQ (state->getNumChildElements(), 323);
    EXPECT_NE (state->getChildByAttribute ("id", "in_gain"), nullptr) << "all parameters are written";

    EXPECT_EQ (bench.manager.currentName(), "Drum Bus");
    EXPECT_EQ (bench.manager.currentCategory(), Category::User);
    // Kit Glue is factory entry 24; saving under a new name keeps its note.
    EXPECT_EQ (bench.manager.currentNote(), hx::presets::factory()[24].note) << "the note stays";
    EXPECT_EQ (bench.host.state.state.getProperty ("editorScale").toString(), "1.5") << "only the file goes without it";

    // A slash cannot be in a file name, but the preset keeps the name as typed.
    ASSERT_TRUE (bench.manager.save ("AC/DC: Live", error)) << error;
    // Slash and colon are dropped from the file name: "AC/DC: Live" becomes "ACDC Live", while the
    // name attribute keeps the text as typed.
    const auto legal = Manager::userFolder().getChildFile ("ACDC Live.hxpreset");
    ASSERT_TRUE (legal.existsAsFile());
    EXPECT_EQ (juce::XmlDocument::parse (legal)->getStringAttribute ("name"), "AC/DC: Live");

    // Saving again under the same name replaces the file and leaves nothing else behind.
    bench.setPlain ("sat_drive", 3.0f);
    ASSERT_TRUE (bench.manager.save ("Drum Bus", error)) << error;
    // Only Drum Bus and ACDC Live remain, so re-saving replaces in place and leaves no temporary
    // file behind.
    EXPECT_EQ (Manager::userFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    bench.setPlain ("sat_drive", 10.0f);
    bench.manager.applyUserFile (file);
    EXPECT_FLOAT_EQ (bench.plain ("sat_drive"), 3.0f);
}

TEST (PresetManager, SaveRefusesWithAMessage)
{
    Bench bench;
    juce::String error;
    // A name that is only spaces is refused before anything touches the disk.
    EXPECT_FALSE (bench.manager.save ("   ", error));
    EXPECT_EQ (error, "The preset needs a name.");
    EXPECT_FALSE (Manager::userFolder().exists()) << "nothing is created for a refused save";

    // A file stands where the folder should be: the operating system's reason comes back.
    Manager::userFolder().getParentDirectory().createDirectory();
    // A plain file is put where the user folder should be, so creating the folder fails.
    ASSERT_TRUE (Manager::userFolder().replaceWithText ("not a folder"));
    error = {};
    EXPECT_FALSE (bench.manager.save ("Anything", error));
    EXPECT_TRUE (error.isNotEmpty());
    // The blocking file is left as it was, then removed so the folder can be created for the next
    // part.
    EXPECT_EQ (Manager::userFolder().loadFileAsString(), "not a folder");
    Manager::userFolder().deleteFile();

    // The target cannot be written (a folder that is not empty holds its name): the message names it, and the name
    // stamped in the state is still the previous preset's.
    bench.manager.loadFactory (0);
    const auto blocked = Manager::userFolder().getChildFile ("Blocked.hxpreset");
    // A directory with a child inside holds the target name, so the preset file cannot be written
    // there.
    ASSERT_TRUE (blocked.getChildFile ("inside").create());
    EXPECT_FALSE (bench.manager.save ("Blocked", error));
    EXPECT_EQ (error, "Could not write " + blocked.getFullPathName());
    // Factory preset 0 is Tight Punch; the failed save keeps that identity.
    EXPECT_EQ (bench.manager.currentName(), "Tight Punch");
}

TEST (PresetManager, ASaveThatRunsOutOfDiskLeavesThePreviousFileWhole)
{
    Bench bench;
    juce::String error;
    bench.setPlain ("sat_drive", 4.0f);
    ASSERT_TRUE (bench.manager.save ("Kept", error)) << error;
    const auto file = Manager::userFileFor ("Kept");
    const auto before = file.loadFileAsString();
    ASSERT_GT (before.getNumBytesAsUTF8(), 1024u) << "larger than the cap, smaller than one stream buffer";

    bench.setPlain ("sat_drive", 9.0f);
    {
        // The stream takes the short first write as no error: only the size on disk shows it.
        const hx::test::FileSizeCap diskFull;
        // The cap lasts only for this scope, so the file can be read back in full afterwards.
        EXPECT_FALSE (bench.manager.save ("Kept", error));
    }
    EXPECT_EQ (error, "Could not write " + file.getFullPathName());
    // The earlier content survives whole and no leftover file sits in the folder, so the failed
    // write never replaced the original.
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (Manager::userFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    // The failed save took no snapshot, so the edit to sat_drive still counts as modified.
    EXPECT_TRUE (bench.manager.modified()) << "still the unsaved change";
}

TEST (PresetManager, UserFilesLoadUnderTheirFileNameWhenTheyCarryNone)
{
    Bench bench;
    juce::String error;
    // -18 is set before saving; after the attribute is stripped, the load shows -10, not the value
    // held before.
    bench.manager.setDesignPeakDb (-18.0f);
    ASSERT_TRUE (bench.manager.save ("Named", error));
    auto root = juce::XmlDocument::parse (Manager::userFolder().getChildFile ("Named.hxpreset"));
    root->removeAttribute ("name");
    root->removeAttribute ("designPeak");
    root->setAttribute ("note", "From elsewhere");
    const auto anonymous = Manager::userFolder().getChildFile ("Anonymous.hxpreset");
    ASSERT_TRUE (root->writeTo (anonymous));

    bench.manager.applyUserFile (anonymous);
    // With no name attribute, the file name without its extension becomes the preset name.
    EXPECT_EQ (bench.manager.currentName(), "Anonymous");
    EXPECT_EQ (bench.manager.designPeakDb(), -10.0f);
    // A note attribute added by hand is read even though save did not write one.
    EXPECT_EQ (bench.manager.currentNote(), "From elsewhere");
    EXPECT_EQ (bench.manager.currentCategory(), Category::User);
}

TEST (PresetManager, ListHasFactoryThenUserFilesByName)
{
    Bench bench;
    // 136 is the factory count; with no user folder nothing else is listed.
    EXPECT_EQ (bench.manager.list().size(), 136u) << "no folder yet: factory presets only";

    juce::String error;
    // Saved in mixed case, they list as Alpha, beta, gamma, so user entries are ordered by name
    // ignoring case.
    for (const auto* name : { "beta", "Alpha", "gamma" })
        ASSERT_TRUE (bench.manager.save (name, error)) << error;
    Manager::userFolder().getChildFile ("notes.txt").replaceWithText ("not a preset");
    Manager::userFolder().getChildFile ("Nested").createDirectory();
    // A file of another type and a preset inside a subfolder are both left out: 136 + 3 = 139
    // entries.
    Manager::userFolder().getChildFile ("Nested").getChildFile ("Deep.hxpreset").replaceWithText ("<x/>");

    const auto entries = bench.manager.list();
    ASSERT_EQ (entries.size(), 139u);
    EXPECT_EQ (entries[0].name, "Tight Punch");
    EXPECT_EQ (entries[0].factoryIndex, 0);
    EXPECT_EQ (entries[0].category, Category::Kick);
    EXPECT_EQ (entries[135].factoryIndex, 135);
    EXPECT_EQ (entries[136].name, "Alpha");
    EXPECT_EQ (entries[137].name, "beta");
    EXPECT_EQ (entries[138].name, "gamma");
    EXPECT_EQ (entries[138].factoryIndex, -1);
    EXPECT_EQ (entries[138].category, Category::User);
    // User entries are listed with category User, factoryIndex -1 and a design peak of -10.
    EXPECT_EQ (entries[138].designPeakDb, -10.0f);
    EXPECT_EQ (entries[138].file, Manager::userFolder().getChildFile ("gamma.hxpreset"));
}

// Nothing in the folder can block the message thread: a FIFO named like a preset would hang whoever
// opened it, a socket cannot be opened at all, and a file that cannot be read changes nothing.
TEST (PresetManager, SpecialFilesInTheFolderNeverBlockAndChangeNothing)
{
    Bench bench;
    const auto folder = Manager::userFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto fifo = folder.getChildFile ("Stuck.hxpreset");
    // The FIFO is named like a preset, so a reader that opened it would wait for a writer.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto socketFile = folder.getChildFile ("S.hxpreset"); // a socket's path is short
    const ListeningSocket socket { socketFile };
    ASSERT_TRUE (socket.isListening);
    const auto locked = folder.getChildFile ("Locked.hxpreset");
    juce::String error;
    ASSERT_TRUE (bench.manager.save ("Locked", error)) << error;
    // Mode 0 removes every permission, so the saved file cannot be read.
    ASSERT_EQ (chmod (locked.getFullPathName().toRawUTF8(), 0), 0);

    bench.setPlain ("sat_drive", 9.0f);
    const auto before = bench.values();
    const auto entries = bench.manager.list();
    // 137 = 136 factory presets + Locked; the FIFO and the socket are not listed.
    ASSERT_EQ (entries.size(), 137u) << "only the regular file is listed";
    EXPECT_EQ (entries.back().file, locked);

    // A FIFO or a socket swapped in after the listing is refused when opened, not waited on.
    juce::Array<juce::File> unusable { fifo, socketFile };
    if (geteuid() != 0) // root reads any file
        unusable.add (locked);
    for (const auto& file : unusable)
    {
        // A hand-built user entry pointing at the file goes through load, then the file goes
        // through applyUserFile; neither may change a value.
        bench.manager.load ({ "Swapped", Category::User, -10.0f, {}, -1, file });
        bench.manager.applyUserFile (file);
    }
    EXPECT_EQ (bench.values(), before);
}

TEST (PresetManager, StepWrapsBothWaysAndStartsFromTheEnds)
{
    {
        Bench bench;
        // With no current preset, +1 goes to the first entry and -1 below goes to the last.
        bench.manager.step (+1);
        EXPECT_EQ (bench.manager.currentName(), "Tight Punch");
        bench.manager.step (-1);
        EXPECT_EQ (bench.manager.currentName(), "Almost Exploding") << "back from the first wraps to the last";
        bench.manager.step (+1);
        EXPECT_EQ (bench.manager.currentName(), "Tight Punch");
        bench.manager.step (+1);
        // Sub Weight is the second factory preset.
        EXPECT_EQ (bench.manager.currentName(), "Sub Weight");
    }
    {
        Bench bench;
        bench.manager.step (-1);
        EXPECT_EQ (bench.manager.currentName(), "Almost Exploding") << "previous with no preset: the last entry";
    }
    {
        Bench bench;
        juce::String error;
        ASSERT_TRUE (bench.manager.save ("Mine", error));
        // An empty name clears the identity left by the save, so the next step starts from the
        // ends again.
        bench.manager.stampState ("", Category::User, -10.0f, "");
        bench.manager.step (-1);
        EXPECT_EQ (bench.manager.currentName(), "Mine") << "the last entry is the last user file";
        bench.manager.step (+1);
        EXPECT_EQ (bench.manager.currentName(), "Tight Punch");

        // An entry whose file vanished since the list was made loads nothing.
        const auto entries = bench.manager.list();
        bench.manager.loadFactory (135);
        bench.setPlain ("sat_drive", 2.0f);
        Manager::userFolder().getChildFile ("Mine.hxpreset").deleteFile();
        bench.manager.load (entries.back());
        EXPECT_EQ (bench.manager.currentName(), "Almost Exploding");
        // Factory preset 135 is Almost Exploding; the failed load keeps that name and the edited
        // sat_drive.
        EXPECT_FLOAT_EQ (bench.plain ("sat_drive"), 2.0f);
        bench.manager.step (+1);
        EXPECT_EQ (bench.manager.currentName(), "Tight Punch") << "no user files left: wraps to the first";
    }
}

TEST (PresetManager, AdoptingARestoredStateComparesWithTheNamedFactoryPreset)
{
    Bench bench;
    const auto index = factoryIndexOf ("Vintage Thud");
    bench.manager.loadFactory (index);
    // in_gain is a session parameter, so changing it does not make the restored rack differ from
    // the preset.
    bench.setPlain ("in_gain", 4.0f);
    const auto saved = bench.host.state.copyState();

    // The same rack in a fresh instance: unmodified.
    Bench restored;
    restored.host.state.replaceState (saved);
    // The restored state names Vintage Thud, so the snapshot to compare with comes from that
    // factory preset.
    restored.manager.adoptLoadedState();
    EXPECT_FALSE (restored.manager.modified());
    EXPECT_EQ (restored.manager.currentName(), "Vintage Thud");

    // A restored rack that differs from the preset it names reads as modified...
    restored.setPlain ("fast_knee", 3.0f);
    auto edited = restored.host.state.copyState();
    Bench third;
    third.host.state.replaceState (edited);
    third.manager.adoptLoadedState();
    EXPECT_TRUE (third.manager.modified());
    // ...and going back to the preset's value clears it.
    third.setPlain ("fast_knee", 18.0f);
    EXPECT_FALSE (third.manager.modified());

    // A user preset's name, or none: nothing to compare with until the next load or save.
    third.manager.stampState ("My Own", Category::User, -10.0f, "");
    third.manager.adoptLoadedState();
    EXPECT_FALSE (third.manager.modified());
    third.setPlain ("sat_drive", 1.0f);
    EXPECT_FALSE (third.manager.modified());
}

TEST (PresetManager, InputMatchAgainstTheDesignPeak)
{
    Bench bench;
    EXPECT_EQ (bench.manager.designPeakDb(), -10.0f) << "no preset yet";
    bench.manager.setDesignPeakDb (-6.0f);
    // The trim is the design peak minus the source peak, clamped to ±24 dB: -6 - (-20) = 14; -6 -
    // (-40) = 34, clamped to 24; -79 gives 27, also 24.
    EXPECT_EQ (bench.manager.matchTrimDb (-20.0f), 14.0f);
    EXPECT_EQ (bench.manager.matchTrimDb (-40.0f), 24.0f) << "clamped to the input trim's range";
    EXPECT_EQ (bench.manager.matchTrimDb (-79.0f), 24.0f);
    // A source at -90 dB or a NaN gives 0, meaning no trim.
    EXPECT_EQ (bench.manager.matchTrimDb (-90.0f), 0.0f) << "no usable source level";
    EXPECT_EQ (bench.manager.matchTrimDb (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    bench.manager.setDesignPeakDb (-40.0f);
    // -40 - 0 = -40, clamped to -24.
    EXPECT_EQ (bench.manager.matchTrimDb (0.0f), -24.0f);

    bench.manager.setDesignPeakDb (5.0f);
    // setDesignPeakDb clamps to the range -40 to 0 and leaves the value alone when given NaN.
    EXPECT_EQ (bench.manager.designPeakDb(), 0.0f);
    bench.manager.setDesignPeakDb (-60.0f);
    EXPECT_EQ (bench.manager.designPeakDb(), -40.0f);
    bench.manager.setDesignPeakDb (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (bench.manager.designPeakDb(), -40.0f) << "a NaN is ignored";

    bench.manager.setDesignPeakDb (-8.0f);
    bench.manager.applyMatch (-20.0f);
    // -8 - (-20) = 12 dB is written to in_gain.
    EXPECT_FLOAT_EQ (bench.plain ("in_gain"), 12.0f);
    bench.manager.applyMatch (-100.0f);
    EXPECT_FLOAT_EQ (bench.plain ("in_gain"), 12.0f) << "silence changes nothing";
    bench.manager.loadFactory (1);
    EXPECT_FLOAT_EQ (bench.plain ("in_gain"), 12.0f) << "the trim survives preset changes";
}

TEST (PresetManager, DeleteRemovesOnlyPresetFiles)
{
    Bench bench;
    juce::String error;
    ASSERT_TRUE (bench.manager.save ("Doomed", error));
    const auto file = Manager::userFolder().getChildFile ("Doomed.hxpreset");

    // Deleting removes the file but leaves the current identity as it was.
    EXPECT_TRUE (bench.manager.deleteUser (file, error)) << error;
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (bench.manager.currentName(), "Doomed") << "deleting does not change the current identity";

    EXPECT_FALSE (bench.manager.deleteUser (file, error));
    // A second delete of the same file fails with its own message.
    EXPECT_EQ (error, "That preset is already gone.");

    // Whatever a caller hands in, nothing outside the preset folder is ever deleted.
    const auto outsider = bench.home.getChildFile ("precious.hxpreset");
    ASSERT_TRUE (outsider.replaceWithText ("keep me"));
    // A file outside the preset folder is refused with a message naming it, and it stays on disk.
    EXPECT_FALSE (bench.manager.deleteUser (outsider, error));
    EXPECT_EQ (error, "Could not delete " + outsider.getFullPathName());
    EXPECT_TRUE (outsider.existsAsFile());
}
} // namespace
