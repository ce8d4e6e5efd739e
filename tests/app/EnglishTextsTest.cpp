/*
 * Checks the English texts against two hand-kept tables: a list of keys, and a map from those keys
 * whose text is a pattern to the kinds of arguments it receives. The first two tests parse en.lng
 * afresh and walk the key list; the map then decides whether a text is tested as a pattern or must
 * be free of percent signs. The remaining tests go through Translator instead, to show that the
 * same folder can be scanned, selected and formatted, and that the help page is found. Nothing is
 * shared between tests except the constant tables and the folder path.
 */
#include "app/Translator.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The shipped English language file: every key the program looks up, and
// placeholders that fit the arguments the windows pass with each text.

namespace {

using Kind = FormatArgKind;

// The source directory is a macro set outside this code, so the tests read the language files of
// the source tree. The path is built once, before the tests run, and is not changed afterwards.
const std::filesystem::path kLanguageFolder = std::filesystem::path(VORNELSTEAD_SOURCE_DIR) / "lang";

// A key is checked only if it stands here: the tests below walk this list and do not report
// entries of en.lng that it lacks. A new key therefore needs a line here and a higher count in
// HoldEveryKeyOfTheProgram, and also an entry in kFormattedKeys if its text takes arguments. The
// order of the lines does not matter to the tests, but a key listed twice would be counted twice.
const char* const kAllKeys[] = {
    "about.copyright",
    "about.description",
    "about.headline",
    "about.title",
    "about.version",
    "about.visit_website",
    "actions.arguments",
    "actions.bad_header",
    "actions.bad_program",
    "actions.bad_webhook",
    "actions.format",
    "actions.format_json",
    "actions.format_text",
    "actions.header",
    "actions.intro",
    "actions.nothing",
    "actions.on_warnings",
    "actions.program",
    "actions.program_section",
    "actions.test",
    "actions.testing",
    "actions.title",
    "actions.webhook",
    "actions.webhook_section",
    "add_target.title",
    "app.already_running",
    "app.window_title",
    "bulk_add.add",
    "bulk_add.added",
    "bulk_add.adding",
    "bulk_add.all_listed",
    "bulk_add.bad_group",
    "bulk_add.cancelled",
    "bulk_add.confirm_many",
    "bulk_add.explanation",
    "bulk_add.for_all",
    "bulk_add.hosts",
    "bulk_add.not_written",
    "bulk_add.nothing_yet",
    "bulk_add.preview",
    "bulk_add.title",
    "chart.date_pattern",
    "chart.hint_drag",
    "chart.hint_zoomed",
    "chart.no_data",
    "chart.tooltip",
    "common.add",
    "common.close",
    "common.delete",
    "common.description",
    "common.name",
    "common.none",
    "common.not_available",
    "common.port",
    "common.protocol",
    "common.remove",
    "dialog.confirm",
    "dialog.error",
    "dialog.information",
    "dialog.warning",
    "dlg.btn_cancel",
    "dlg.btn_no",
    "dlg.btn_ok",
    "dlg.btn_yes",
    "duration.days",
    "duration.hours",
    "duration.minutes",
    "duration.seconds",
    "export.file_types",
    "export.saved",
    "export.title",
    "import.added",
    "import.file_types",
    "import.is_configuration",
    "import.refused",
    "import.title",
    "discover.add",
    "discover.address",
    "discover.cancelled",
    "discover.done",
    "discover.latency",
    "discover.network",
    "discover.nothing_ticked",
    "discover.progress",
    "discover.services_to_add",
    "discover.start",
    "discover.title",
    "edit_service.built_in_hint",
    "edit_service.cannot_delete_default",
    "edit_service.details",
    "edit_service.duplicate",
    "edit_service.expected_status",
    "edit_service.expected_status_label",
    "edit_service.icmp_ping",
    "edit_service.list",
    "edit_service.name_required",
    "edit_service.port_label",
    "edit_service.protocol_label",
    "edit_service.save",
    "edit_service.save_failed",
    "edit_service.select_delete",
    "edit_service.select_save",
    "edit_service.single_icmp",
    "edit_service.title",
    "edit_target.title",
    "format.decimal_separator",
    "help.not_found",
    "log.btn_clear",
    "log.btn_close",
    "log.title",
    "log.truncated",
    "main.col_description",
    "main.col_host_name",
    "main.col_ip_address",
    "main.col_uptime",
    "main.confirm_delete_target",
    "main.confirm_exit",
    "main.empty_hint",
    "main.filter_hint",
    "main.no_match",
    "main.only_problems",
    "main.paused_banner",
    "main.paused_banner_no_data",
    "main.paused_resume",
    "main.status_idle",
    "main.status_last_scan",
    "main.status_paused_age_min",
    "main.status_paused_age_sec",
    "main.status_paused_no_data",
    "main.status_ready",
    "main.status_scanning",
    "main.status_stopped",
    "main.targets_section",
    "main.title_paused",
    "menu.about",
    "menu.add_host",
    "menu.add_hosts",
    "menu.discover",
    "menu.export_hosts",
    "menu.import_hosts",
    "menu.delete_host",
    "menu.disable_monitoring",
    "menu.edit",
    "menu.edit_host",
    "menu.enable_monitoring",
    "menu.exit",
    "menu.file",
    "menu.filter_hosts",
    "menu.help",
    "menu.help_contents",
    "menu.language",
    "menu.load_config",
    "menu.logs",
    "menu.manage_services",
    "menu.save_config",
    "menu.scan_now",
    "menu.settings",
    "menu.show_description",
    "menu.theme",
    "menu.view",
    "menu.view_statistics",
    "notification.acknowledge",
    "notification.host_down_title",
    "notification.host_up_title",
    "notification.more_hosts_rest_one",
    "notification.more_hosts_rest_other",
    "notification.more_hosts_title_one",
    "notification.more_hosts_title_other",
    "preferences.actions",
    "preferences.alarm_after_retries",
    "preferences.alarm_every",
    "preferences.alarm_on",
    "preferences.alarm_on_any",
    "preferences.alarm_on_timeouts",
    "preferences.alarm_once",
    "preferences.alarm_sound",
    "preferences.general",
    "preferences.hide_to_tray",
    "preferences.large_text",
    "preferences.os_notifications",
    "preferences.recovery_notifications",
    "preferences.scan_period",
    "preferences.show_groups",
    "preferences.theme_colors_only",
    "preferences.title",
    "preferences.uptime_column",
    "preferences.uptime_none",
    "probe.available",
    "probe.available_with_latency",
    "probe.error",
    "probe.refused",
    "probe.timeout",
    "stats.age_days",
    "stats.age_hours",
    "stats.age_minutes",
    "stats.age_now",
    "stats.age_one_day",
    "stats.breakdown",
    "stats.current_status",
    "stats.desc_label",
    "stats.export",
    "stats.export_failed",
    "stats.export_files",
    "stats.export_title",
    "stats.host_info",
    "stats.host_label",
    "stats.ip_label",
    "stats.last_seen",
    "stats.never_seen",
    "stats.no_data",
    "stats.no_latency_data",
    "stats.recent_checks",
    "stats.response_time",
    "stats.time_range",
    "stats.time_range_1h",
    "stats.time_range_24h",
    "stats.time_range_7d",
    "stats.time_range_all",
    "stats.title",
    "stats.uptime",
    "target.add_anyway",
    "target.add_from_catalogue",
    "target.alarm_mode",
    "target.alarm_on",
    "target.description_hint",
    "target.duplicate_address",
    "target.duplicate_hostname",
    "target.enabled",
    "target.group",
    "target.group_hint",
    "target.group_ungrouped",
    "target.hostname",
    "target.hostname_hint",
    "target.information",
    "target.ip_address",
    "target.monitoring",
    "target.monitoring_disabled",
    "target.need_hostname",
    "target.need_service",
    "target.no_actions",
    "target.resolve_failed",
    "target.scan_period_custom",
    "target.select_service_remove",
    "target.service_already_added",
    "target.service_name",
    "target.services",
    "target.use_global",
    "theme.amber",
    "theme.blue",
    "theme.green",
    "theme.lavender",
    "theme.slate",
    "theme.system",
    "toolbar.add_host",
    "toolbar.add_host_help",
    "toolbar.delete_host",
    "toolbar.delete_host_help",
    "toolbar.edit_host",
    "toolbar.edit_host_help",
    "toolbar.ports_list",
    "toolbar.ports_list_help",
    "toolbar.restart",
    "toolbar.restart_help",
    "toolbar.start_help",
    "toolbar.stop",
    "toolbar.stop_help",
    "tray.exit",
    "tray.failing_heading",
    "tray.more_hosts",
    "tray.pause",
    "tray.restore",
    "tray.resume",
    "tray.scan_now",
    "tray.tooltip",
    "tray.tooltip_failing",
    "tray.tooltip_failing_host",
    "tray.tooltip_failing_one",
    "tray.tooltip_paused",
};

// Texts used as printf-style patterns, with the kinds of the arguments their
// window passes, in order. Every other text is shown as it stands.
const std::map<std::string, std::vector<Kind>> kFormattedKeys = {
    {"about.copyright", {Kind::Integer}}, // the current year
    {"about.version", {Kind::Text}},
    {"bulk_add.added", {Kind::Integer, Kind::Integer, Kind::Integer}},
    {"bulk_add.adding", {Kind::Integer, Kind::Integer}},
    {"bulk_add.all_listed", {Kind::Integer}},
    {"bulk_add.confirm_many", {Kind::Integer}},
    {"bulk_add.not_written", {Kind::Text}},
    {"bulk_add.preview", {Kind::Integer, Kind::Integer, Kind::Integer}},
    {"chart.hint_zoomed", {Kind::Integer, Kind::Integer}},
    {"discover.cancelled", {Kind::Integer}},
    {"discover.done", {Kind::Integer}},
    {"discover.progress", {Kind::Integer, Kind::Integer, Kind::Integer}},
    {"export.saved", {Kind::Integer}},
    {"import.added", {Kind::Integer, Kind::Integer, Kind::Integer}},
    {"import.refused", {Kind::Text, Kind::Text}},
    {"duration.days", {Kind::Integer, Kind::Integer}},
    {"duration.hours", {Kind::Integer, Kind::Integer}},
    {"duration.minutes", {Kind::Integer}},
    {"duration.seconds", {Kind::Integer}},
    {"edit_service.duplicate", {Kind::Text, Kind::Integer, Kind::Text}},
    {"main.confirm_delete_target", {Kind::Text}},
    {"main.paused_banner", {Kind::Text}},
    {"main.status_last_scan", {Kind::Text}},
    {"main.status_paused_age_min", {Kind::Text, Kind::Integer}},
    {"main.status_paused_age_sec", {Kind::Text, Kind::Integer}},
    {"main.title_paused", {Kind::Text}},
    {"notification.host_down_title", {Kind::Text}},
    {"notification.host_up_title", {Kind::Text, Kind::Text}},
    {"notification.more_hosts_rest_one", {Kind::Integer}},
    {"notification.more_hosts_rest_other", {Kind::Integer}},
    {"notification.more_hosts_title_one", {Kind::Integer}},
    {"notification.more_hosts_title_other", {Kind::Integer}},
    {"probe.available_with_latency", {Kind::Text}},
    {"stats.age_days", {Kind::Integer}},
    {"stats.age_hours", {Kind::Integer}},
    {"stats.age_minutes", {Kind::Integer}},
    {"stats.breakdown", {Kind::Integer, Kind::Integer, Kind::Integer, Kind::Integer}},
    {"stats.current_status", {Kind::Text}},
    {"stats.desc_label", {Kind::Text}},
    {"stats.export_failed", {Kind::Text}},
    {"stats.host_label", {Kind::Text}},
    {"stats.ip_label", {Kind::Text}},
    {"stats.last_seen", {Kind::Text}},
    {"stats.response_time", {Kind::Text, Kind::Text, Kind::Text}},
    {"stats.title", {Kind::Text}},
    {"stats.uptime", {Kind::Floating, Kind::Integer}},
    {"target.duplicate_address", {Kind::Text, Kind::Text}},
    {"target.duplicate_hostname", {Kind::Text}},
    {"target.resolve_failed", {Kind::Text}},
    {"target.service_already_added", {Kind::Text}},
    {"tray.more_hosts", {Kind::Integer}},
    {"tray.tooltip_failing", {Kind::Integer, Kind::Integer}},
    {"tray.tooltip_failing_host", {Kind::Integer, Kind::Text}},
    {"tray.tooltip_failing_one", {Kind::Text}},
};

// Parses the file anew on each call, so each test owns its table and does not depend on another
// test having run first. It makes no check of its own; HoldEveryKeyOfTheProgram is the test that
// rejects an empty table.
TranslationTable loadEnglish() {
    return parseLanguageText(test::readFile(kLanguageFolder / "en.lng"));
}

// Checks in three steps: the table was read at all, each listed key has a text that is not empty,
// and the keys of kFormattedKeys are a subset of kAllKeys. The emptiness check comes first and
// ends the test, so an unreadable or empty table is reported with its folder and not as a missing
// first key.
TEST(EnglishTexts, HoldEveryKeyOfTheProgram) {
    const TranslationTable english = loadEnglish();
    ASSERT_FALSE(english.empty()) << kLanguageFolder;
    // The number pins the length of the list, so a line added or dropped by accident shows up as a
    // failure. It has to be changed together with kAllKeys. This is a non-fatal check: the keys
    // are still examined when the count is off.
    EXPECT_EQ(std::size(kAllKeys), 278u);
    for (const char* key : kAllKeys) {
        SCOPED_TRACE(key);
        const auto entry = english.find(key);
        // This has to be an ASSERT because the next line dereferences the iterator, which is
        // undefined for end(). It also ends the whole test, so only the first missing key is
        // reported, named by the trace above.
        ASSERT_NE(entry, english.end());
        EXPECT_FALSE(entry->second.empty());
    }
    for (const auto& [key, kinds] : kFormattedKeys) {
        // Guards against a misspelt key in kFormattedKeys. The placeholder test starts from
        // kAllKeys and merely looks keys up in the map, so a wrong spelling there would never be
        // visited, and the real key would be judged as a plain text. The comparison is by content,
        // since one side is a std::string, not by pointer.
        EXPECT_NE(std::find(std::begin(kAllKeys), std::end(kAllKeys), key), std::end(kAllKeys)) << key;
    }
    // The language's own name is stored in the same table under a key that is not part of
    // kAllKeys, so the loop above does not cover it and it is checked separately.
    const auto name = english.find("_language_name");
    ASSERT_NE(name, english.end());
    EXPECT_EQ(name->second, "English");
}

// Each key takes one of two branches. For example, "discover.progress" is in the map with three
// integers and must pass formatPatternFits, while "common.add" is not in the map and must hold no
// percent sign.
TEST(EnglishTexts, PlaceholdersFitTheArgumentsOfEachText) {
    const TranslationTable english = loadEnglish();
    for (const char* key : kAllKeys) {
        SCOPED_TRACE(key);
        const auto formatted = kFormattedKeys.find(key);
        // at() throws std::out_of_range for a missing key, where operator[] could not be used on
        // the const table. The reference stays valid because the table lives until the end of the
        // test.
        const std::string& text = english.at(key);
        if (formatted != kFormattedKeys.end()) {
            // The kinds are compared by position, so their order in the map must be the order in
            // which the window passes the arguments: "main.status_paused_age_min" takes a text and
            // then an integer. Changing the arguments at a call means changing the map entry and
            // the text with it.
            EXPECT_TRUE(formatPatternFits(text, formatted->second)) << text;
        } else {
            // Even a doubled "%%" is refused here. Only formatting turns it into one sign, and a
            // text shown as it stands would display both. A text that needs a percent sign must
            // therefore go through the formatter and be listed in kFormattedKeys.
            EXPECT_EQ(text.find('%'), std::string::npos) << "a plain text holds no placeholder: " << text;
        }
    }
}

TEST(EnglishTexts, AreFoundByTheTranslatorAndFormatted) {
    Translator translator;
    translator.scanLanguages(kLanguageFolder.string());
    // Scanning comes before selecting, as the code is looked for among the languages found in the
    // folder. The test stops if the selection fails, because the comparisons below would then say
    // nothing about en.lng.
    ASSERT_TRUE(translator.selectLanguage("en"));
    EXPECT_EQ(translator.translate("dlg.btn_ok"), "OK");
    const std::vector<FormatArg> args{std::string("web-01")};
    // The expected strings are the exact English wording, so rewording this text in en.lng means
    // changing it here too.
    EXPECT_EQ(translator.translateFormat("main.confirm_delete_target", args),
              "Delete the host \"web-01\"? Its history stays in the database.");
    // The braces hold a double and an int, matching the Floating and Integer listed for
    // "stats.uptime" in kFormattedKeys. The value 99.5 must come out as "99.50", which checks the
    // two decimals, and the percent sign after it must appear once, which checks the escaped sign
    // of the pattern.
    const std::vector<FormatArg> uptime{99.5, 200};
    EXPECT_EQ(translator.translateFormat("stats.uptime", uptime), "Uptime: 99.50% of 200 checks");
}

TEST(EnglishHelp, ShipsAnEnglishPage) {
    Translator translator;
    const auto help = std::filesystem::path(VORNELSTEAD_SOURCE_DIR) / "help";
    // No folder has been scanned and no language selected on this Translator, so this checks the
    // page a fresh object gives: en.html inside the folder passed in.
    EXPECT_EQ(translator.helpPagePath(help.string()), (help / "en.html").string());
    // The closing bracket is left out of the search so that a tag with attributes, such as a lang
    // attribute, matches too.
    EXPECT_NE(test::readFile(help / "en.html").find("<html"), std::string::npos);
}

} // namespace
