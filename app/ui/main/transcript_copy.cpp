#include "app/ui/main/transcript_copy.h"

#include "platform/desktop/pasteboard.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

const platform::log::Logger& transcriptCopyLogger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem),
                                              "TranscriptCopy");
  return instance;
}

}  // namespace

CopyFeedback copyTranscript(platform::desktop::Pasteboard& pasteboard, std::string_view text) {
  pasteboard.setString(text);
  const std::optional<std::string> readBack = pasteboard.string();
  if (readBack && *readBack == text) return {true, QStringLiteral("Copied")};
  transcriptCopyLogger().error("The clipboard did not keep the copied transcript");
  return {false, QStringLiteral("Copy failed")};
}

}  // namespace sayl
