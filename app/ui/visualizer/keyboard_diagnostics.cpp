#include "app/ui/visualizer/keyboard_diagnostics.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <ctime>
#include <future>
#include <system_error>

#include "app/audio/audio_device.h"
#include "platform/async/serial_executor.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

const platform::log::Logger& visualizerLevelsLogger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem),
                                              "Visualizer");
  return instance;
}

std::string utcTimestamp(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[32];
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(buffer, length);
}

}  // namespace

KeyboardDiagnostics::KeyboardDiagnostics(Environment environment)
    : environment_(std::move(environment)),
      queue_(std::make_unique<platform::async::SerialExecutor>(
          std::string(platform::log::kAppSubsystem) + ".visualizer-levels")) {}

KeyboardDiagnostics::~KeyboardDiagnostics() = default;

std::filesystem::path KeyboardDiagnostics::levelsLogURL(
    const std::filesystem::path& applicationSupport) {
  return applicationSupport / "Diagnostics" / "visualizer-levels.log";
}

void KeyboardDiagnostics::recordLevels(Fields fields) {
  if (environment_.isRunningTests) return;
  fields["input"] =
      inputLabel(environment_.inputDeviceName ? environment_.inputDeviceName() : "unknown");
  std::string line = levelLine(environment_.now(), fields);
  visualizerLevelsLogger().notice("%{public}s", line);
  queue_->post([file = environment_.levelsLog, line = std::move(line)] {
    appendVisualizerLevelsLine(file, line);
  });
}

void KeyboardDiagnostics::flush() {
  std::promise<void> done;
  queue_->post([&done] { done.set_value(); });
  done.get_future().wait();
}

std::string KeyboardDiagnostics::levelLine(std::chrono::system_clock::time_point now,
                                           const Fields& fields) {
  std::string line = utcTimestamp(now) + " visualizer_levels";
  // A std::map walks its keys in plain byte order.
  for (const auto& [key, value] : fields) {
    line += ' ';
    line += key;
    line += '=';
    line += value;
  }
  return line;
}

std::string KeyboardDiagnostics::inputLabel(std::string_view deviceName) {
  const QString name =
      QString::fromUtf8(deviceName.data(), static_cast<qsizetype>(deviceName.size()));
  QString label;
  label.reserve(name.size());
  for (const QChar c : name) {
    const bool separating = c.isSpace() || c.category() == QChar::Other_Control ||
                            c.category() == QChar::Separator_Line ||
                            c.category() == QChar::Separator_Paragraph;
    label += separating ? QChar(u'_') : c;
  }
  return label.toStdString();
}

std::string KeyboardDiagnostics::inputDeviceName(
    const std::optional<std::string>& chosenUid, const std::vector<AudioDevice>& inputs,
    const std::optional<std::string>& defaultInputName) {
  if (chosenUid) {
    for (const AudioDevice& device : inputs) {
      if (device.uid == *chosenUid) return device.name;
    }
  }
  return defaultInputName.value_or("unknown");
}

void KeyboardDiagnostics::appendVisualizerLevelsLine(const std::filesystem::path& file,
                                                     const std::string& line) {
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  std::string text = platform::files::readWholeFile(file).value_or(std::string());
  QStringDecoder utf8(QStringDecoder::Utf8);
  [[maybe_unused]] const QString decoded = utf8(QByteArrayView(text.data(), text.size()));
  if (utf8.hasError()) text.clear();  // not UTF-8: replaced by the new line alone
  std::vector<std::string_view> lines;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view piece = rest.substr(0, end);
    if (!piece.empty()) lines.push_back(piece);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  const std::size_t keepFrom = lines.size() >= kMaxLines ? lines.size() - (kMaxLines - 1) : 0;
  std::string kept;
  for (std::size_t index = keepFrom; index < lines.size(); ++index) {
    kept.append(lines[index]);
    kept += '\n';
  }
  kept += line;
  kept += '\n';
  try {
    platform::files::writeFileAtomically(file, kept);
  } catch (const platform::files::FileError& error) {
    visualizerLevelsLogger().error("The visualizer level log was not written: %{public}s",
                                   std::string(error.what()));
  }
}

}  // namespace sayl
