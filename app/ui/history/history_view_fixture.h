#pragma once

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/history/history_container.h"
#include "app/text/text_cleanup_manager.h"
#include "app/ui/history/history_fixture.h"
#include "app/ui/history/history_services.h"
#include "platform/clock/virtual_clock.h"
#include "platform/desktop/testing/fake_pasteboard.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace sayl::history_fixture {

// A clipboard that loses every write, as one without an owner does.
class DroppingPasteboard : public platform::desktop::testing::FakePasteboard {
 public:
  void setString(std::string_view) override {}
};

// The history views over a real store file, with private cleanup settings, a fake clipboard,
// a virtual clock and a fixed "now" in UTC.
class HistoryViewFixture : public ::testing::Test {
 protected:
  HistoryViewFixture()
      : defaults_(folder_.path() / "defaults.json"),
        cleanup_(defaults_),
        container_(HistoryContainer::openFile(folder_.path() / "store")) {
    cleanup_.setAutoCapitalize(false);
  }

  HistoryContext& context() { return container_->mainContext(); }

  HistoryServices services(platform::desktop::Pasteboard* pasteboard = nullptr) {
    HistoryServices services;
    services.context = &context();
    services.cleanup = &cleanup_;
    services.pasteboard = pasteboard ? pasteboard : &pasteboard_;
    services.modelDisplayName = [](const std::string& name) {
      return name == "parakeet-tiny" ? std::string("Parakeet Tiny") : name;
    };
    services.clock = &clock_;
    services.now = [] { return dateFromSecondsSince1970(kNow); };
    services.zoneId = "UTC";
    services.localeId = "en_US";
    return services;
  }

  template <typename... EntryFields>
  std::shared_ptr<TranscriptionEntry> store(const EntryFields&... fields) {
    auto entry = makeEntry(fields...);
    context().insert(entry);
    context().save();
    return entry;
  }

  // What a fresh connection to the file reads: what was really saved.
  std::vector<std::string> storedTexts() {
    const auto reopened = HistoryContainer::openFile(folder_.path() / "store");
    std::vector<std::string> texts;
    for (const auto& entry : reopened->mainContext().fetchAll(HistoryContext::Order::newestFirst)) {
      texts.push_back(entry->text());
    }
    return texts;
  }

  platform::testing::TemporaryFolder folder_;
  platform::store::UserDefaults defaults_;
  TextCleanupManager cleanup_;
  std::unique_ptr<HistoryContainer> container_;
  platform::desktop::testing::FakePasteboard pasteboard_;
  platform::clock::VirtualClock clock_;
};

}  // namespace sayl::history_fixture
