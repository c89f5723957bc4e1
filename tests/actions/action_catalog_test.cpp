/*
 * Checks the action catalogue from actionGroups(): the group titles and sizes in menu order, and
 * that each option's value is unique. Each value must also lead back to the option's own title and
 * icon, and to the very same catalogue entry. A few fixed entries are then spot-checked by
 * position, along with the inherit value and its "Same as Usual" action.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "actions/action_catalog.h"
#include "actions/action_titles.h"

namespace padlark::actions {
namespace {

TEST(ActionCatalogue, GroupsInMenuOrder) {
    std::vector<std::string> titles;
    std::vector<std::size_t> sizes;
    for (const ActionGroup& group : actionGroups()) {
        titles.emplace_back(group.title);
        sizes.push_back(group.options.size());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Mouse", "Arrow Keys", "Keys", "Media", "Voice", "Desktops"}));
    // Sizes line up with the titles above, 31 options in all.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{7, 4, 7, 8, 1, 4}));
}

// Every option is its own identity and shows its own title and icon; a duplicate value or a
// typo in the table would show a different title than the menu offers.
TEST(ActionCatalogue, EveryOptionTitlesAndIconsItself) {
    std::set<std::string_view> values;
    for (const ActionGroup& group : actionGroups()) {
        for (const ActionOption& option : group.options) {
            EXPECT_TRUE(values.insert(option.value).second) << "duplicate value " << option.value;
            EXPECT_EQ(actionTitle(option.value), option.title);
            EXPECT_EQ(actionIcon(option.value), option.icon);
            // Compared by address: the lookup must return the option inside the table, not an
            // equal copy.
            EXPECT_EQ(findCatalogueOption(option.value), &option);
        }
    }
    // A key combination that has no catalogue entry gives nullptr.
    EXPECT_EQ(findCatalogueOption("key:cmd+up"), nullptr);
}

TEST(ActionCatalogue, SpotChecksAgainstTheMenu) {
    // Indexes follow the order checked above: 0 is Mouse, 2 is Keys, 3 is Media and 5 is Desktops.
    const auto groups = actionGroups();
    EXPECT_EQ(groups[0].options[1].title, "Right Click");
    EXPECT_EQ(groups[0].options[1].icon, "contextualmenu.and.cursorarrow");
    EXPECT_EQ(groups[2].options[3].value, "key:tab");
    EXPECT_EQ(groups[2].options[3].icon, "arrow.right.to.line");
    EXPECT_EQ(groups[3].options[7].value, "media:brightdown");
    EXPECT_EQ(groups[5].options[3].title, "Application windows");
    EXPECT_EQ(groups[5].options[3].icon, "macwindow.on.rectangle");
    EXPECT_EQ(inheritValue, "@usual");
    EXPECT_EQ(sameAsUsualAction.title, "Same as Usual");
    EXPECT_EQ(sameAsUsualAction.icon, "arrow.uturn.left");
}

}  // namespace
}  // namespace padlark::actions
