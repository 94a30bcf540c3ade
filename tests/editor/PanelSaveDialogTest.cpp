/*
 * Tests the save dialog opened from the bar's save button: the name and design level it proposes,
 * and saving by Return, by button or by the dialog's own keys. It also covers cancelling by
 * Escape, by button or by a click beside the card, and how the dialog reports a blank name, an
 * unwritable folder or file, a full disk, and a name already used by another preset. A failure
 * keeps the dialog open with an error and leaves existing files as they were; a success closes it,
 * and the bar shows the new preset at once. A level chosen in the dialog's strip reaches the
 * manager immediately, whether the dialog is then saved or cancelled.
 */
#include "PresetPanelFixture.h"
#include "support/FileSizeCap.h"
#include "support/NamedCases.h"

#include <functional>

namespace
{
using hx::bench::SavePresetDialog;
using hx::presets::Manager;
using hx::test::PrintTo;

// Drives the dialog through its parts' bounds: the bar's save button, the dialog's buttons and the
// cells of its level strip.
class Dialog : public hx::test::PresetPanelFixture
{
protected:
    void openDialog()
    {
        clickBar (hx::bench::PresetBar::save);
        ASSERT_TRUE (dialog().isVisible());
    }

    juce::TextEditor& nameField() { return dialog().getNameField(); }
    void clickButton (int button) { click (dialog(), dialog().button (button)); }

    // A cell is chosen by clicking its centre mapped onto the bench, as a real mouse would.
    void chooseLevel (int cell)
    {
        auto& strip = dialog().getLevelStrip();
        mouse.click (bench(), centreOnBench (strip, strip.cellBounds (cell)));
    }

    /** Saves with Return pressed in the name field, as typed. */
    void typeAndReturn (const juce::String& name)
    {
        // setText fills the field without key events, and only the Return goes through
        // pressAndDeliver.
        nameField().setText (name);
        pressAndDeliver (nameField(), juce::KeyPress::returnKey);
    }
};

// One proposal case: what to do to the manager before the dialog opens, the name it must then
// propose and the level cell it must select.
struct ProposalCase
{
    const char* name;
    std::function<void (Manager&)> before;
    const char* proposal;
    int levelCell;
};

class DialogProposal : public Dialog, public testing::WithParamInterface<ProposalCase>
{
};

TEST_P (DialogProposal, ProposesANameAndTheCurrentDesignLevel)
{
    const auto& c = GetParam();
    // This runs before openDialog, so the proposal must reflect the manager's state at the moment
    // the dialog opens.
    c.before (manager());
    openDialog();
    EXPECT_EQ (nameField().getText(), c.proposal);
    EXPECT_EQ (nameField().getHighlightedRegion(), juce::Range<int> (0, nameField().getTotalNumChars()))
        << "all of it selected, so typing replaces it";
    EXPECT_EQ (dialog().getLevelStrip().getSelected(), c.levelCell);
    EXPECT_TRUE (dialog().getError().isEmpty());
}

// From these cases: no preset proposes "My Rack", a factory preset proposes its name plus " Edit",
// and a user preset proposes its own name. -14 dB selects cell 6, and a design peak of -9, which
// is off the levels, selects cell 4, the same cell as no preset.
INSTANTIATE_TEST_SUITE_P (Panel,
                          DialogProposal,
                          testing::Values (ProposalCase { "NoPreset", [] (Manager&) {}, "My Rack", 4 },
                                           ProposalCase { "FactoryPreset",
                                                          [] (Manager& m)
                                                          {
                                                              // Loads Loud Kick by its entry in the manager's
                                                              // list; nothing is loaded if no entry has that name.
                                                              for (const auto& entry : m.list())
                                                                  if (entry.name == "Loud Kick")
                                                                      m.load (entry);
                                                          },
                                                          "Loud Kick Edit",
                                                          1 },
                                           ProposalCase { "UserPreset",
                                                          [] (Manager& m)
                                                          {
                                                              // The save error is not checked; the case needs only
                                                              // that "Mine" becomes the current preset.
                                                              juce::String error;
                                                              m.setDesignPeakDb (-14.0f);
                                                              m.save ("Mine", error);
                                                          },
                                                          "Mine",
                                                          6 },
                                           ProposalCase { "DesignPeakOffTheLevels",
                                                          [] (Manager& m)
                                                          {
                                                              // Factory preset 0 is the one proposed below as
                                                              // "Tight Punch Edit".
                                                              m.loadFactory (0);
                                                              m.setDesignPeakDb (-9.0f);
                                                          },
                                                          "Tight Punch Edit",
                                                          4 }),
                          hx::test::caseName<ProposalCase>);

TEST_F (Dialog, ReturnSavesAndTheBarShowsTheNewPreset)
{
    manager().loadFactory (0);
    tick();
    openDialog();
    // Cell 7 is -18 dB, which designPeakDb confirms below.
    chooseLevel (7);
    // The spaces around the name are trimmed: the file is "Drum Bus.hxpreset" and the bar shows
    // "Drum Bus".
    typeAndReturn ("  Drum Bus  ");
    EXPECT_FALSE (dialog().isVisible());
    EXPECT_TRUE (Manager::userFolder().getChildFile ("Drum Bus.hxpreset").existsAsFile());
    // There is no tick here: the saved preset shows on the bar at once.
    EXPECT_EQ (bar().getShownTitle(), "Drum Bus");
    EXPECT_EQ (manager().currentCategory(), hx::presets::Category::User);
    EXPECT_FLOAT_EQ (manager().designPeakDb(), -18.0f);
}

TEST_F (Dialog, EscapeInTheNameFieldClosesWithoutSaving)
{
    openDialog();
    nameField().setText ("Never");
    pressAndDeliver (nameField(), juce::KeyPress::escapeKey);
    EXPECT_FALSE (dialog().isVisible());
    // The missing user folder proves that nothing was written.
    EXPECT_FALSE (Manager::userFolder().exists());
    EXPECT_EQ (bar().getShownTitle(), "No preset");

    // The dialog itself answers the same keys.
    openDialog();
    nameField().setText ("Keyed");
    // press returns true when the dialog handles the key. Here Return saves "Keyed", and the 'a'
    // below is not handled.
    EXPECT_TRUE (press (dialog(), juce::KeyPress::returnKey));
    EXPECT_TRUE (Manager::userFileFor ("Keyed").existsAsFile());
    openDialog();
    EXPECT_TRUE (press (dialog(), juce::KeyPress::escapeKey));
    EXPECT_FALSE (dialog().isVisible());
    EXPECT_FALSE (press (dialog(), 'a'));
}

TEST_F (Dialog, ALevelChosenThenCancelledStays)
{
    openDialog();
    // Cell 6 is -14 dB, and it reaches the manager on the click, before any save.
    chooseLevel (6);
    EXPECT_FLOAT_EQ (manager().designPeakDb(), -14.0f);
    clickButton (SavePresetDialog::cancel);
    EXPECT_FALSE (dialog().isVisible());
    EXPECT_FLOAT_EQ (manager().designPeakDb(), -14.0f);
    EXPECT_FLOAT_EQ (bar().getShownDesignDb(), -14.0f) << "the bar's DESIGN readout at once";
    EXPECT_FALSE (Manager::userFolder().exists());
}

TEST_F (Dialog, ABlankNameIsRefusedInTheDialog)
{
    openDialog();
    // A name of only spaces counts as blank, since trimming leaves nothing.
    nameField().setText ("   ");
    clickButton (SavePresetDialog::save);
    EXPECT_TRUE (dialog().isVisible());
    EXPECT_EQ (dialog().getError(), "The preset needs a name.");
    // The name is refused before the user folder is created.
    EXPECT_FALSE (Manager::userFolder().exists());

    // Cancelled and opened again, the dialog starts clean.
    mouse.click (bench(), onBench (dialog(), dialog().card().getTopLeft() - juce::Point<int> (5, 5)));
    EXPECT_FALSE (dialog().isVisible()) << "a click beside the card cancels";
    openDialog();
    // After reopening, the earlier error is gone.
    EXPECT_TRUE (dialog().getError().isEmpty());
}

TEST_F (Dialog, AFolderThatCannotBeWrittenIsReportedAndTheDialogStays)
{
    // A file stands where the folder should be: the system's reason.
    Manager::userFolder().getParentDirectory().createDirectory();
    ASSERT_TRUE (Manager::userFolder().replaceWithText ("not a folder"));
    openDialog();
    clickButton (SavePresetDialog::save);
    EXPECT_TRUE (dialog().isVisible());
    EXPECT_TRUE (dialog().getError().isNotEmpty());
    EXPECT_NE (dialog().getError(), "The preset needs a name.");
    // The file standing in the folder's place is left as it was.
    EXPECT_EQ (Manager::userFolder().loadFileAsString(), "not a folder");
    // The file is removed, so the next step starts with no folder at all.
    Manager::userFolder().deleteFile();

    // The file's place is taken by a folder: "Could not write" and the path.
    const auto blocked = Manager::userFileFor ("Blocked");
    // Creating "inside" under the preset's path makes that path a folder, which cannot be written
    // as a file.
    ASSERT_TRUE (blocked.getChildFile ("inside").create());
    typeAndReturn ("Blocked");
    EXPECT_TRUE (dialog().isVisible());
    EXPECT_EQ (dialog().getError(), "Could not write " + blocked.getFullPathName());
    // A failed save leaves the bar as it was.
    EXPECT_EQ (bar().getShownTitle(), "No preset");
}

TEST_F (Dialog, AFailedSaveLeavesThePresetOfThatNameIntact)
{
    setFromHost ("sat_drive", 5.0f);
    // "Keep" is saved with a drive of 5, and the drive then moves to 20, so the next save would
    // write different text.
    const auto file = saveUserPreset ("Keep");
    const auto before = file.loadFileAsString();
    setFromHost ("sat_drive", 20.0f);

    openDialog();
    // The current user preset's own name is proposed.
    ASSERT_EQ (nameField().getText(), "Keep");
    {
        // diskFull lives only in this block, so the save inside it fails and the save after it can
        // succeed.
        const hx::test::FileSizeCap diskFull;
        clickButton (SavePresetDialog::save);
    }
    EXPECT_TRUE (dialog().isVisible());
    EXPECT_EQ (dialog().getError(), "Could not write " + file.getFullPathName());
    EXPECT_EQ (file.loadFileAsString(), before);
    // One child means only Keep's own file is in the folder.
    EXPECT_EQ (Manager::userFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no half-written file left beside it";

    // Outside the block the same click saves, and the file's content changes.
    clickButton (SavePresetDialog::save);
    EXPECT_FALSE (dialog().isVisible());
    EXPECT_NE (file.loadFileAsString(), before);
}

TEST_F (Dialog, AnotherPresetOfTheNameIsReplacedOnlyOnASecondSave)
{
    const auto other = saveUserPreset ("Other");
    const auto before = other.loadFileAsString();
    manager().loadFactory (0);

    openDialog();
    nameField().setText ("Other");
    clickButton (SavePresetDialog::save);
    EXPECT_TRUE (dialog().isVisible());
    // The first save under the name of a preset that is not current only warns, naming that
    // preset, and writes nothing.
    EXPECT_TRUE (dialog().getError().contains ("Other"));
    EXPECT_EQ (other.loadFileAsString(), before);

    // A second click on save, with the warning still shown, replaces the file.
    clickButton (SavePresetDialog::save);
    EXPECT_FALSE (dialog().isVisible());
    EXPECT_NE (other.loadFileAsString(), before);

    // The current user preset saved again under its own name needs no second word.
    setFromHost ("sat_drive", 12.0f);
    openDialog();
    ASSERT_EQ (nameField().getText(), "Other");
    // "Other" is now the current preset, so a single click saves it.
    clickButton (SavePresetDialog::save);
    EXPECT_FALSE (dialog().isVisible());
}
} // namespace
