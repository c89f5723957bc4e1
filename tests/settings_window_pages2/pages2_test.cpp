/*
 * Tests the settings pages beyond navigation: the Buttons page's rows, the General page's status
 * and sections, reading desktop entries, the Apps page's rule list and the app chooser. Most cases
 * build a page over a padlark::test::PageFixture, then drive the fixture's store, touch or state
 * (pressing buttons, switching the selected model, changing trust) and read the page back through
 * its accessors. Where a page would ask the system, the case hands it a lambda (setWindowSource,
 * setSetupSources), a SimPlatform installed for the process, or temporary folders of .desktop
 * files, so each result depends only on the test. Pixel cases grab widgets and compare gray
 * levels.
 */
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/support/settings_fixture.h"
#include "action_views/action_picker.h"
#include "platform/sim/sim_platform.h"
#include "settings_window/action_row.h"
#include "services/app_info.h"
#include "settings_window/app_rule_view.h"
#include "settings_window/app_chooser.h"
#include "settings_window/apps_page.h"
#include "settings_window/buttons_page.h"
#include "settings_window/general_page.h"
#include "settings_window/notice_row.h"
#include "settings_window/setup_lines.h"
#include "settings_window/slider_row.h"
#include "ui/controls.h"
#include "ui/form_section.h"
#include "ui/theme.h"

using namespace padlark::ui;

// Each slot builds its own fixture and page, so cases share no state except the process-wide
// platform, which appsPageOffersTheWorkspacesApplications installs and resets itself.
class Pages2Test final : public QObject {
    Q_OBJECT
private slots:
    void buttonRowsLightForTheSelectedRemoteOnly() {
        padlark::test::PageFixture f;
        // 788 is selected before the page is built, so the rows start out tied to that model.
        f.store.setSelected(788);
        ButtonsPage page(f.store, f.touch, f.state);
        const auto& rows = page.actionRows();
        // There are fourteen rows. lit() turns their highlight flags into a string, row 0 first,
        // so position i of each pattern is row i.
        QCOMPARE(rows.size(), std::size_t(14));
        auto lit = [&] {
            QString s;
            for (ActionRow* r : rows) s += r->highlighted() ? u'1' : u'0';
            return s;
        };
        f.touch.button(788, 1, true);  // Menu lights both Menu rows
        QCOMPARE(lit(), QStringLiteral("01100000000000"));
        // Each button is released before the next press, so only one press is live when a pattern
        // is read.
        f.touch.button(788, 1, false);
        f.touch.button(788, 5, true);
        // Button 5 lights row 6 alone.
        QCOMPARE(lit(), QStringLiteral("00000010000000"));
        f.touch.button(788, 5, false);
        f.touch.button(788, 9, true);  // Mute, after TV/Home
        QCOMPARE(lit(), QStringLiteral("00000000100000"));
        f.touch.button(788, 9, false);
        f.touch.button(788, 13, true);  // the d-pad's right click, the last row
        QCOMPARE(lit(), QStringLiteral("00000000000001"));
        f.touch.button(788, 13, false);
        f.touch.button(614, 0, true);  // another model lights nothing
        QCOMPARE(lit(), QStringLiteral("00000000000000"));
        f.store.setSelected(614);  // ... until it is the selected one
        // 614's button 0 was never released, so once 614 is selected its row 0 lights without a
        // new press.
        QCOMPARE(lit(), QStringLiteral("10000000000000"));
        // Only row 0's picker allows the tap action; all 13 others refuse it.
        QVERIFY(rows[0]->picker()->allowsTap());
        for (std::size_t i = 1; i < rows.size(); ++i) QVERIFY(!rows[i]->picker()->allowsTap());
    }

    // TV/Home, Mute, Power and the d-pad's clicks show for a model whose table row has them:
    // the first generation has TV/Home among them, the second all of them.
    void buttonRowsFollowTheModelsButtons_data() {
        QTest::addColumn<int>("pid");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first generation") << 614 << "11111111000000";
        QTest::newRow("second generation") << 788 << "11111111111111";
    }
    void buttonRowsFollowTheModelsButtons() {
        QFETCH(int, pid);
        QFETCH(QString, shown);
        padlark::test::PageFixture f;
        f.store.setSelected(pid == 788 ? 614 : 788);  // built for the other model, then switched
        ButtonsPage page(f.store, f.touch, f.state);
        // The model is switched after construction, so row visibility must follow the store rather
        // than the model the page was built for.
        f.store.setSelected(pid);
        QString s;
        // Visibility is read from each row's parent, the container that holds it. For 614, rows 8
        // to 13 are hidden and row 7 stays shown.
        for (ActionRow* r : page.actionRows()) s += r->parentWidget()->isHidden() ? u'0' : u'1';
        QCOMPARE(s, shown);
        // The section itself stays visible for both models, since it still holds at least TV/Home.
        QVERIFY(!page.modelButtonsSection()->isHidden());
        const QStringList titles = {"TV/Home", "Mute", "Power", "Ring click up", "Ring click down", "Ring click left",
                                    "Ring click right"};
        // The titles start at row 7: TV/Home, Mute and Power, then the four ring clicks at rows 10
        // to 13.
        for (int i = 0; i < titles.size(); ++i) QCOMPARE(page.actionRows()[7 + std::size_t(i)]->title(), titles[i]);
    }

    void doublePressSpeedNeedsASecondAction() {
        padlark::test::PageFixture f;
        ButtonsPage page(f.store, f.touch, f.state);
        // A non-empty second action for Menu enables the speed control; setting it to an empty
        // string disables it again.
        f.store.setText("button_menu_double", "key:cmd+w");
        QVERIFY(page.doublePressSpeed()->isEnabled());
        f.store.setText("button_menu_double", "");
        QVERIFY(!page.doublePressSpeed()->isEnabled());
    }

    void statusLineTable_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QList<int>>("connected");
        QTest::addColumn<QString>("line");
        // "Turned off" wins even with a remote connected.
        QTest::newRow("off") << false << QList<int>{788} << "Turned off";
        QTest::newRow("none") << true << QList<int>{} << "No remote connected. Press a button on it to wake it.";
        // A single remote is named by its model; two or more are only counted.
        QTest::newRow("one") << true << QList<int>{788}
                             << QString::fromStdString(padlark::settings::remoteName(788)) + " connected";
        QTest::newRow("two") << true << QList<int>{614, 788} << "2 remotes connected";
    }
    void statusLineTable() {
        QFETCH(bool, enabled);
        QFETCH(QList<int>, connected);
        QFETCH(QString, line);
        // statusLine depends on its two arguments alone, so no page is needed.
        QCOMPARE(statusLine(enabled, connected), line);
    }

    void generalSectionsFollowTheState() {
        padlark::test::PageFixture f;
        // Trust is set in the environment, and refresh() copies it into the state before the page
        // reads it.
        f.env.isTrusted = true;
        f.state.refresh();
        GeneralPage page(f.state);
        // The setup lines from the state alone: a working display, no remote device files.
        page.setSetupSources(
            [&] {
                // The lambda reads f.state each time it is called, so the later setTrusted and
                // setConnected calls change the facts it returns.
                SetupFacts facts;
                facts.session = SetupFacts::Session::x11;
                facts.canPost = f.state.trusted();
                facts.hasXTest = f.state.trusted();
                for (int pid : f.state.connected()) facts.connected << QString::number(pid);
                return facts;
            },
            nullptr);
        // The remote is connected after the sources are set, so the page has to react to the
        // state's change rather than to what it saw when it was built.
        f.state.setConnected({614});
        QWidget* form = page.switchesSection()->parentWidget();
        // isVisibleTo(form) judges visibility relative to the form, so the checks work even though
        // the page is never shown.
        auto shown = [&](QWidget* w) { return w->isVisibleTo(form); };
        // Trusted, a remote connected and no conflict: the form starts with the two switches.
        QVERIFY(!shown(page.setupSection()));
        QVERIFY(!shown(page.conflictSection()));
        QVERIFY(!shown(page.engineSection()));
        QVERIFY(shown(page.switchesSection()));
        // After setTrusted(false), setRemoteBuddyRunning(true) and setEngineFailed(true), all
        // three sections must be shown.
        f.state.setTrusted(false);
        f.state.setRemoteBuddyRunning(true);
        f.state.setEngineFailed(true);
        QVERIFY(shown(page.setupSection()));
        QVERIFY(shown(page.conflictSection()));
        QVERIFY(shown(page.engineSection()));

        // Master switch off: "Turned off" and the big symbol in the secondary colour.
        f.state.setConnected({788});
        // With 788 connected and the switch still on, the symbol is the filled picture and is not
        // yet drawn in the secondary colour.
        QCOMPARE(page.statusSymbol()->symbol(), std::string("appletvremote.gen1.fill"));
        QVERIFY(page.statusSymbol()->color() != secondaryColor(page.palette()));
        // Clicking the enable switch turns the state off, and the last engine call the environment
        // recorded is false.
        page.enableRow()->toggle()->click();
        QVERIFY(!f.state.enabled());
        QCOMPARE(f.env.engineCalls.back(), false);
        QCOMPARE(page.statusLabel()->text(), QStringLiteral("Turned off"));
        QCOMPARE(page.statusSymbol()->color(), secondaryColor(page.palette()));

        // Remotes: always the three known models.
        QVERIFY(page.remoteConnection(788)->connected());
        QVERIFY(!page.remoteConnection(614)->connected());
        // 621 has a row reading "Not connected"; 789 gets no row at all.
        QCOMPARE(page.remoteConnection(621)->text(), QStringLiteral("Not connected"));
        QCOMPARE(page.remoteConnection(789), nullptr);
    }

    void appInfoFromDesktopEntries() {
        QTemporaryDir dir;
        auto write = [&](const QString& name, const QByteArray& text) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        // The Name holds ".app" twice and the Icon points at a file that does not exist. The
        // expected name drops both ".app" parts, the icon stays null, and the later [Desktop
        // Action] Name does not replace the entry's own.
        write("org.example.Editor.desktop", "[Desktop Entry]\nName=Editor.app Pro.app\nIcon=/nonexistent.png\n"
                                            "[Desktop Action new]\nName=Other\n");
        // Both a comment line before the group and spaces around "=" must be accepted.
        write("Player.desktop", "# comment\n[Desktop Entry]\nType=Application\nName = Player\n");
        const QStringList dirs{dir.path()};
        QCOMPARE(appInfo("org.example.Editor", dirs).name, QStringLiteral("Editor Pro"));
        QVERIFY(appInfo("org.example.Editor", dirs).icon.isNull());
        // "player" must find Player.desktop despite the different letter case.
        QCOMPARE(appInfo("player", dirs).name, QStringLiteral("Player"));  // letter case aside
        const AppInfo missing = appInfo("org.gone.App", dirs);
        // With no entry found, the id itself becomes the name and the path stays empty.
        QCOMPARE(missing.name, QStringLiteral("org.gone.App"));
        QVERIFY(missing.path.isEmpty());
        // An id containing ".." parts must yield no path.
        QVERIFY(appInfo("../etc/passwd", dirs).path.isEmpty());
        // Text without a [Desktop Entry] group parses to nothing.
        QVERIFY(!parseDesktopEntry("[Other]\nName=x\n").has_value());
    }

    void offeredAppsDropSelfAndIdlessAndSortByShownTitle() {
        std::vector<RunningApp> windows{{"org.b.Zed", "Zed", 10},  {"", "No id", 11},
                                        {"quillmere.Padlark", "Me", 12}, {"org.a.Alpha", "Alpha", 13},
                                        {"org.b.zed", "Zed again", 14}, {"mine", "Mine", 99},
                                        {"noname", "", 15}, {"org.c.files", "files", 16},
                                        {"org.d.Builder", "Builder", 17}};
        // Pid 99 is taken as the caller's own, so "mine" is dropped. So are the row with an empty
        // id and quillmere.Padlark, and org.b.zed is dropped as a case-only duplicate of
        // org.b.Zed, which comes first.
        const auto offer = offeredApps(windows, 99);
        QStringList ids;
        for (const RunningApp& a : offer) ids << QString::fromStdString(a.id);
        // A nameless app sorts by the id it is shown with; lower case sorts among the rest.
        QCOMPARE(ids, (QStringList{"org.a.Alpha", "org.d.Builder", "org.c.files", "noname", "org.b.Zed"}));
    }

    void appsPageAddsIgnoresDuplicatesAndRemoves() {
        padlark::test::PageFixture f;
        f.store.setSelected(614);
        AppsPage page(f.store, f.touch, f.state);
        // A fixed window list replaces the platform's, so the menu contents are known in advance.
        page.setWindowSource([] {
            return std::vector<RunningApp>{{"org.example.Editor", "Editor", 5}, {"org.videolan.VLC", "VLC", 6}};
        });
        const std::size_t before = page.ruleViews().size();  // the built-in VLC rule
        QMenu* menu = page.buildAddMenu();
        QList<QAction*> items = menu->actions();
        QCOMPARE(items.size(), 4);  // two apps, a divider, "Choose…"
        QCOMPARE(items[0]->text(), QStringLiteral("Editor"));
        QCOMPARE(items[3]->text(), QStringLiteral("Choose…"));
        // Triggering the Editor item adds exactly one rule view.
        items[0]->trigger();
        QCOMPARE(page.ruleViews().size(), before + 1);
        items[1]->trigger();  // VLC already has a rule (letter case aside)
        QCOMPARE(page.ruleViews().size(), before + 1);

        // The new view is last. It shows the id, not the window title "Editor", and it shows no
        // app icon.
        AppRuleView* view = page.ruleViews().back();
        QCOMPARE(view->nameLabel()->text(), QStringLiteral("org.example.Editor"));
        QVERIFY(!view->showsAppIcon());
        QCOMPARE(view->summaryLabel()->text(), QStringLiteral("No changes yet"));
        QCOMPARE(view->pickers().size(), std::size_t(21));
        // The last seven bind TV/Home, Power, Mute and the d-pad's clicks: only a model that has them shows
        // them (the first generation has TV/Home alone).
        QCOMPARE(f.store.selected(), 614);
        // i > 14 marks indices 15 to 20 hidden. Of the last seven pickers (14 to 20), only index
        // 14 shows while 614 is selected.
        for (std::size_t i = 0; i < view->pickers().size(); ++i)
            QCOMPARE(view->pickers()[i]->parentWidget()->isHidden(), i > 14);
        QVERIFY(view->pickers()[0]->faceText().startsWith(QStringLiteral("Usual: ")));
        // Each choice that differs from Usual counts as one change in the summary: 1 here, then 3
        // after two more choices.
        view->pickers()[0]->choose("key:space");
        QCOMPARE(view->summaryLabel()->text(), QStringLiteral("1 action changed"));
        view->pickers()[1]->choose("key:up");
        view->pickers()[7]->choose("tap");
        QCOMPARE(view->summaryLabel()->text(), QStringLiteral("3 actions changed"));
        view->pickers()[1]->choose("@usual");  // "Same as Usual" takes the override away
        QCOMPARE(view->summaryLabel()->text(), QStringLiteral("2 actions changed"));
        // Choosing @usual removes the stored override for "up" instead of storing the usual value.
        QVERIFY(!f.store.ruleValue(view->ruleId(), "up").has_value());

        // A view starts closed; the remove button is used only after the disclosure opens it.
        QVERIFY(!view->isOpen());
        view->disclosure()->click();
        QVERIFY(view->isOpen());
        QCOMPARE(view->removeButton()->text(), QStringLiteral("Remove org.example.Editor"));
        view->removeButton()->click();  // at once, no question
        QCOMPARE(page.ruleViews().size(), before);
        // Both the page's views and the store's rules return to their count from before the add.
        QCOMPARE(f.store.selectedRules().size(), before);
    }

    // The strongest ink in a label as drawn: how far its darkest (or lightest) pixel is from
    // the most common one, the background.
    static int inkContrast(QWidget* label) {
        // The background is taken to be the most frequent colour; on a tie, whichever the hash
        // yields first is kept. The result is the largest gray-level gap between any colour and
        // that background, from 0 to 255; black text on white gives 255.
        const QImage image = label->grab().toImage();
        QHash<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
        QRgb background = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) most = it.value(), background = it.key();
        int contrast = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            contrast = std::max(contrast, std::abs(qGray(it.key()) - qGray(background)));
        return contrast;
    }

    void ruleSummaryIsDrawnInTheSecondaryColour() {
        padlark::test::PageFixture f;
        f.store.setSelected(614);
        AppsPage page(f.store, f.touch, f.state);
        // The page is shown at a fixed size, so its labels are laid out before they are grabbed.
        page.resize(700, 600);
        page.show();
        QVERIFY(!page.ruleViews().empty());  // the built-in VLC rule
        AppRuleView* view = page.ruleViews().front();
        const int name = inkContrast(view->nameLabel());
        const int summary = inkContrast(view->summaryLabel());
        // The name's ink must stand more than 100 gray levels off its background. With a name at
        // 200, for example, the summary must then stay below 150.
        QVERIFY2(name > 100, qPrintable(QString::number(name)));
        // Secondary text is the text colour at half strength.
        QVERIFY2(summary < name * 3 / 4, qPrintable(QStringLiteral("%1 vs %2").arg(summary).arg(name)));
    }

    // Without a source of its own the page asks the platform's workspace, so it runs on the
    // simulated one: what the workspace lists is what "Add App" offers (Padlark itself left out).
    void appsPageOffersTheWorkspacesApplications() {
        padlark::platform::sim::SimPlatform simulated;
        // install() makes this simulated platform the one the page asks; install({}) at the end
        // undoes it.
        simulated.install();
        // Atlas is listed even with pid 0. The quillmere.padlark id is left out, and the items
        // show ids in sorted order.
        simulated.workspace.running = {{"org.example.Editor", 11}, {"quillmere.padlark", 12}, {"org.example.Atlas", 0}};
        padlark::test::PageFixture f;
        AppsPage page(f.store, f.touch, f.state);
        QStringList offered;
        for (QAction* item : page.buildAddMenu()->actions()) offered << item->text();
        // The empty string is the separator's text.
        QCOMPARE(offered, (QStringList{"org.example.Atlas", "org.example.Editor", QString(), "Choose…"}));

        simulated.workspace.running.clear();
        // With an empty workspace, the first item is the "No running apps" placeholder.
        QCOMPARE(page.buildAddMenu()->actions().front()->text(), QStringLiteral("No running apps"));
        // Replaces the simulated platform, which is destroyed at the end of this scope, before
        // later cases run.
        padlark::platform::install({});
    }

    // "Choose…" lists installed applications by name, with a search field that filters as it
    // is typed and Return that adds the best match.
    void appChooserListsAndSearchesInstalledApplications() {
        QTemporaryDir first, second;
        auto write = [](const QTemporaryDir& dir, const char* file, const char* text) {
            QFile f(dir.filePath(QString::fromLatin1(file)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        write(first, "firefox.desktop", "[Desktop Entry]\nType=Application\nName=Firefox\nIcon=firefox\n");
        write(first, "org.gnome.Nautilus.desktop", "[Desktop Entry]\nType=Application\nName=Files\n");
        // NoDisplay, Hidden, a Link type, a missing Name and a file not ending in .desktop each
        // keep an entry off the list.
        write(first, "helper.desktop", "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n");
        write(first, "gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
        write(first, "site.desktop", "[Desktop Entry]\nType=Link\nName=A Web Site\nURL=https://example.org\n");
        write(first, "nameless.desktop", "[Desktop Entry]\nType=Application\n");
        write(first, "notes.txt", "[Desktop Entry]\nType=Application\nName=Not an entry\n");
        // The first folder wins for one id, letter case aside, even over an entry it hides.
        write(second, "firefox.desktop", "[Desktop Entry]\nType=Application\nName=Other Firefox\n");
        // Differs from the first folder's firefox.desktop only in case, so it is dropped as well.
        write(second, "FIREFOX.desktop", "[Desktop Entry]\nType=Application\nName=Shouty Firefox\n");
        write(second, "helper.desktop", "[Desktop Entry]\nType=Application\nName=Helper Again\n");
        write(second, "zed.desktop", "[Desktop Entry]\nType=Application\nName=zed editor\n");

        // The folders are searched in the order given, which is why the first folder's entries
        // win.
        const std::vector<InstalledApp> apps = installedApplications({first.path(), second.path()});
        QStringList names;
        for (const InstalledApp& app : apps) names << app.name;
        QCOMPARE(names, (QStringList{"Files", "Firefox", "zed editor"}));
        // The id is the file name without ".desktop", and the name comes from the entry.
        QCOMPARE(apps[0].id, std::string("org.gnome.Nautilus"));
        QCOMPARE(apps[1].icon, QStringLiteral("firefox"));

        struct Search {
            const char* typed;
            QStringList shown;
        };
        // Matching ignores letter case and tests the id as well as the name. For example, "fi"
        // keeps Files and Firefox but not "zed editor".
        const Search searches[] = {
            {"", {"Files", "Firefox", "zed editor"}},
            {"fi", {"Files", "Firefox"}},
            {"FIRE", {"Firefox"}},
            {"nautilus", {"Files"}},  // by id as well
            {"nothing like it", {}},
        };
        AppChooser chooser(apps);
        for (const Search& search : searches) {
            chooser.searchField()->setText(QString::fromUtf8(search.typed));
            QCOMPARE(chooser.shownNames(), search.shown);
            // Whenever the filtered list is non-empty, an item is current, so Return has something
            // to accept.
            QCOMPARE(chooser.list()->currentItem() != nullptr, !search.shown.isEmpty());
        }
        chooser.show();
        // Waits until the window is exposed, so the key events below are delivered.
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        chooser.searchField()->setFocus();
        chooser.searchField()->clear();
        // Typing "f" leaves Files and Firefox. Down then moves the current item to Firefox while
        // focus stays in the field.
        QTest::keyClicks(chooser.searchField(), "f");
        QTest::keyClick(chooser.searchField(), Qt::Key_Down);  // the arrows reach the list
        QCOMPARE(chooser.list()->currentItem()->text(), QStringLiteral("Firefox"));
        QVERIFY(chooser.searchField()->hasFocus());
        QTest::keyClick(chooser.searchField(), Qt::Key_Return);
        QCOMPARE(chooser.result(), int(QDialog::Accepted));
        // Accepting yields the id of the first folder's firefox.desktop.
        QCOMPARE(chooser.chosenId(), std::string("firefox"));
    }

    void emptySessionSaysSo() {
        padlark::test::PageFixture f;
        AppsPage page(f.store, f.touch, f.state);
        // An empty window list.
        page.setWindowSource([] { return std::vector<RunningApp>{}; });
        QList<QAction*> items = page.buildAddMenu()->actions();
        QCOMPARE(items[0]->text(), QStringLiteral("No running apps"));
        // The placeholder is disabled, so it cannot add a rule.
        QVERIFY(!items[0]->isEnabled());
        // A path that does not exist adds nothing and returns false.
        QVERIFY(!page.addFromDesktopEntry(QStringLiteral("/nonexistent/x.desktop")));
    }
};

// QTEST_MAIN supplies main and the application object the widgets need; the moc include after it
// is needed for the Q_OBJECT class declared in this .cpp.
QTEST_MAIN(Pages2Test)
#include "pages2_test.moc"
