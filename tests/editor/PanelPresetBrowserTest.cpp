/*
 * Tests the preset browser opened from the bar's name box: the category counts and the category it
 * opens on, and loading a preset by click or arrow key while it stays open. It also covers wheel
 * scrolling with clamping, delete limited to the current user preset, the ways the browser closes,
 * Save As, and the folder button, which creates the user preset folder and hands it to xdg-open.
 * The FileBrowserStandIn fixture points PATH at an empty folder under the test home, which can
 * hold a small shell script named xdg-open, so the tests see exactly which path was passed. The
 * bar behind the browser refreshes on tick() and when Escape closes the browser.
 */
#include "PresetPanelFixture.h"
#include "editor/presets/FileBrowser.h"

#include <array>

namespace
{
using hx::bench::PresetBrowser;
using hx::presets::Category;

// Adds helpers that click the browser's own parts by their bounds, so the tests drive it the way a
// user would.
class Browser : public hx::test::PresetPanelFixture
{
protected:
    void openBrowser()
    {
        clickBar (hx::bench::PresetBar::nameBox);
        // ASSERT_TRUE inside a void helper returns only from the helper; the calling test carries
        // on but is already marked failed.
        ASSERT_TRUE (browser().isVisible());
    }

    // The category's enum value doubles as its row index in the category column.
    void chooseCategory (Category category) { click (browser(), browser().catRow (static_cast<int> (category))); }
    void clickRow (int row) { click (browser(), browser().listRow (row)); }
    void clickFooter (int button) { click (browser(), browser().footerButton (button)); }

    // Wheel events go to the centre of list row 3, mapped onto the bench, so they land over the
    // list.
    void wheel (float deltaY) { mouse.wheel (bench(), centreOnBench (browser(), browser().listRow (3)), deltaY); }
};

TEST_F (Browser, CountsEveryCategoryAndTheUserFiles)
{
    saveUserPreset ("Second");
    saveUserPreset ("First");
    openBrowser();
    // Thirteen counts, one per category in enum order. The last, User, holds the two files saved
    // above.
    const std::array expected { 12, 12, 14, 14, 17, 14, 8, 6, 17, 10, 8, 4, 2 };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (browser().countIn (static_cast<Category> (i)), expected[i])
            << hx::presets::categoryName (static_cast<Category> (i));
    EXPECT_EQ (browser().getSelectedCategory(), static_cast<int> (Category::User)) << "a user preset is current";
    ASSERT_EQ (browser().visible().size(), 2u);
    // "First" comes before "Second" although it was saved after it, because the list is sorted by
    // name.
    EXPECT_EQ (browser().visible()[0].name, "First");
}

TEST_F (Browser, OpensOnTheCurrentPresetsCategory)
{
    openBrowser();
    // With no preset loaded the browser opens on User, which is empty here and shows the
    // empty-folder note.
    EXPECT_EQ (browser().getSelectedCategory(), static_cast<int> (Category::User)) << "no preset";
    EXPECT_TRUE (browser().visible().empty());
    EXPECT_EQ (browser().noteText(), "Nothing saved here yet.");
    browser().dismiss();

    // Loading a factory preset makes the browser open on that preset's category and show that
    // preset's note.
    manager().loadFactory (factoryIndexOf ("Loud Kick"));
    openBrowser();
    EXPECT_EQ (browser().getSelectedCategory(), static_cast<int> (Category::Kick));
    EXPECT_EQ (browser().noteText(), manager().currentNote()) << "the current preset's note";
}

TEST_F (Browser, AClickLoadsAPresetAndLeavesTheBrowserOpen)
{
    openBrowser();
    chooseCategory (Category::Vocal);
    ASSERT_EQ (browser().visible().size(), 17u);
    // The entry is copied before the click, so the expectations compare against the row that was
    // clicked.
    const auto chosen = browser().visible()[2];
    clickRow (2);
    EXPECT_EQ (manager().currentName(), chosen.name);
    EXPECT_EQ (manager().currentCategory(), Category::Vocal);
    EXPECT_TRUE (browser().isVisible());
    EXPECT_EQ (browser().noteText(), chosen.note);
    const auto row = browser().listRow (2);
    // The ink colour at the row's corner is what marks the current row.
    EXPECT_TRUE (
        hx::test::sameColour (pixel (browser(), row.getTopLeft() + juce::Point<int> (2, 2)), hx::bench::pal().ink))
        << "the loaded row is the current one at once";

    // The bar behind catches up on its next tick.
    tick();
    EXPECT_EQ (bar().getShownTitle(), chosen.name);
}

TEST_F (Browser, TheWheelScrollsLongListsWithinTheirEnds)
{
    openBrowser();
    chooseCategory (Category::Vocal); // 17 presets, 16 rows
    // One wheel unit moves three rows. With 17 presets in 16 rows only one row can scroll, so -1
    // stops at 1.
    wheel (-1.0f);
    EXPECT_EQ (browser().getScroll(), 1) << "three rows down, clamped to the last full page";
    wheel (-0.2f);
    EXPECT_EQ (browser().getScroll(), 1);
    wheel (0.2f); // a notch on X11: 0.6 rows rounds to one
    EXPECT_EQ (browser().getScroll(), 0);
    // Scrolling up at the top stays at 0.
    wheel (1.0f);
    EXPECT_EQ (browser().getScroll(), 0);

    wheel (-1.0f);
    const auto second = browser().visible()[1];
    // After one row of scroll, row 0 shows the list's second entry, so clicking row 0 loads that
    // preset.
    clickRow (0);
    EXPECT_EQ (manager().currentName(), second.name) << "the rows follow the scroll";

    // A new category starts its list at the top.
    chooseCategory (Category::Kick); // 12: nothing to scroll
    EXPECT_EQ (browser().getScroll(), 0);
    wheel (-1.0f);
    EXPECT_EQ (browser().getScroll(), 0);
}

TEST_F (Browser, DeleteActsOnlyOnTheCurrentUserPreset)
{
    const auto kept = saveUserPreset ("Kept");
    const auto doomed = saveUserPreset ("Doomed");
    manager().loadFactory (0);
    openBrowser();
    chooseCategory (Category::User);

    // A factory preset is current: DELETE is drawn disabled and does nothing.
    EXPECT_FALSE (browser().canDelete());
    // The button's corner fill tells enabled from disabled: plate when enabled, any other colour
    // when not.
    const auto buttonCorner = browser().footerButton (PresetBrowser::remove).getTopLeft() + juce::Point<int> (2, 2);
    EXPECT_FALSE (hx::test::sameColour (pixel (browser(), buttonCorner), hx::bench::pal().plate));
    clickFooter (PresetBrowser::remove);
    EXPECT_TRUE (kept.existsAsFile());
    EXPECT_TRUE (doomed.existsAsFile());

    clickRow (0); // "Doomed", first by name
    ASSERT_EQ (manager().currentName(), "Doomed");
    EXPECT_TRUE (browser().canDelete());
    EXPECT_TRUE (hx::test::sameColour (pixel (browser(), buttonCorner), hx::bench::pal().plate));
    clickFooter (PresetBrowser::remove);
    EXPECT_FALSE (doomed.existsAsFile());
    EXPECT_TRUE (kept.existsAsFile());
    ASSERT_EQ (browser().visible().size(), 1u) << "the list is read again";
    EXPECT_EQ (browser().visible()[0].name, "Kept");
    EXPECT_EQ (browser().countIn (Category::User), 1);
    EXPECT_TRUE (browser().isVisible());

    // The current preset is gone from the list: a second click finds nothing to delete.
    clickFooter (PresetBrowser::remove);
    // The remaining preset survives, since it was never the current one.
    EXPECT_TRUE (kept.existsAsFile());
}

TEST_F (Browser, KeysStepAndEscapeClosesAndRefreshesTheBar)
{
    manager().loadFactory (0);
    tick();
    openBrowser();
    // Down loads the next factory preset at once. Up twice from index 1 wraps past the first
    // preset to the last.
    press (browser(), juce::KeyPress::downKey);
    EXPECT_EQ (manager().currentName(), hx::presets::factory()[1].name);
    press (browser(), juce::KeyPress::upKey);
    press (browser(), juce::KeyPress::upKey);
    EXPECT_EQ (manager().currentName(), hx::presets::factory().back().name);
    // A key the browser does not use is reported as not handled.
    EXPECT_FALSE (browser().keyPressed (juce::KeyPress ('a')));

    EXPECT_EQ (bar().getShownTitle(), hx::presets::factory()[0].name) << "no tick since the browser opened";
    // Escape closes the browser and updates the bar without waiting for a tick.
    press (browser(), juce::KeyPress::escapeKey);
    EXPECT_FALSE (browser().isVisible());
    EXPECT_EQ (bar().getShownTitle(), hx::presets::factory().back().name);
}

TEST_F (Browser, TheCloseBoxAndAClickBesideTheCardClose)
{
    openBrowser();
    click (browser(), browser().closeBox());
    EXPECT_FALSE (browser().isVisible());
    openBrowser();
    // A point 5 pixels above and left of the card's corner is outside the card, and a click there
    // closes the browser.
    mouse.click (bench(), onBench (browser(), browser().card().getTopLeft() - juce::Point<int> (5, 5)));
    EXPECT_FALSE (browser().isVisible());
    openBrowser();
    mouse.click (bench(), onBench (browser(), browser().card().getTopLeft() + juce::Point<int> (300, 20)));
    EXPECT_TRUE (browser().isVisible()) << "a click on the card's title does nothing";
}

TEST_F (Browser, SaveAsClosesTheBrowserAndOpensTheDialog)
{
    openBrowser();
    // The one click both hides the browser and shows the save dialog.
    clickFooter (PresetBrowser::saveAs);
    EXPECT_FALSE (browser().isVisible());
    EXPECT_TRUE (dialog().isVisible());
}

/** PATH holding a stand-in for xdg-open that writes down the folder it was given, or nothing. */
class FileBrowserStandIn : public Browser
{
protected:
    // PATH is replaced by the empty bin folder, so no xdg-open elsewhere on the system can be
    // found. The previous value is kept for the destructor.
    FileBrowserStandIn() : previousPath (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        bin.createDirectory();
        setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);
    }

    // Restores PATH, so later tests in the same process see the system's own value.
    ~FileBrowserStandIn() override { setenv ("PATH", previousPath.toRawUTF8(), 1); }

    void installOpener()
    {
        const auto opener = bin.getChildFile ("xdg-open");
        // The script writes its first argument to shown.part and then renames that file to shown,
        // so shown appears only when complete. mv is called by absolute path because PATH holds
        // only bin. printf '%s' writes the argument as data, with no format expansion and no
        // trailing newline.
        ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > \"" + shown.getFullPathName() +
                                                 ".part\"\n"
                                                 "/bin/mv \"" +
                                                 shown.getFullPathName() + ".part\" \"" + shown.getFullPathName() +
                                                 "\"\n",
                                             false,
                                             false,
                                             "\n"));
        // Without the execute bit the script could not be run as a command.
        ASSERT_TRUE (opener.setExecutePermission (true));
    }

    /** What the stand-in was given, once it has run (it runs in the background). */
    juce::String shownFolder()
    {
        // Waits for the renamed file for at most 200 polls of 10 ms, two seconds in all.
        for (int wait = 0; wait < 200 && ! shown.existsAsFile(); ++wait)
            juce::Thread::sleep (10);
        return shown.loadFileAsString();
    }

    // Both files sit under the fixture's home folder.
    juce::File bin = home.getChildFile ("bin");
    juce::File shown = home.getChildFile ("shown");
    juce::String previousPath;
};

TEST_F (FileBrowserStandIn, FolderCreatesTheUserFolderAndShowsIt)
{
    installOpener();
    openBrowser();
    // The user folder must not exist yet, so the click is what creates it.
    ASSERT_FALSE (hx::presets::Manager::userFolder().exists());
    clickFooter (PresetBrowser::folder);
    EXPECT_TRUE (hx::presets::Manager::userFolder().isDirectory());
    // The whole full path must arrive as one string.
    EXPECT_EQ (shownFolder(), hx::presets::Manager::userFolder().getFullPathName()) << "one argument, space and all";
    EXPECT_TRUE (browser().isVisible());
}

TEST_F (FileBrowserStandIn, WithoutAFileBrowserFolderOnlyCreatesTheFolder)
{
    // No script was installed, so bin is empty and nothing named xdg-open is on PATH.
    openBrowser();
    clickFooter (PresetBrowser::folder);
    EXPECT_TRUE (hx::presets::Manager::userFolder().isDirectory());
    // showInFileBrowser returns false when no opener runs, yet the folder has still been made.
    EXPECT_FALSE (hx::bench::showInFileBrowser (hx::presets::Manager::userFolder()));
    EXPECT_TRUE (browser().isVisible());
}

TEST_F (FileBrowserStandIn, AFolderNameIsNeverReadAsShellSyntax)
{
    installOpener();
    // The folder name holds a single quote, double quotes, a $( ) command substitution and
    // backticks. Any shell reading of it would split the name or run touch.
    const auto odd = home.getChildFile ("it's \"$(touch pwned)\" `x`");
    ASSERT_TRUE (odd.createDirectory());
    EXPECT_TRUE (hx::bench::showInFileBrowser (odd));
    EXPECT_EQ (shownFolder(), odd.getFullPathName());
    // No "pwned" file in the working directory shows that the touch inside the name never ran.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (hx::bench::showInFileBrowser (home.getChildFile ("missing"))) << "no such folder";
}
} // namespace
