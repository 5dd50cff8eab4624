#pragma once

#include <memory>
#include <string>
#include <vector>

class QQmlEngine;
class QQuickWindow;

namespace sayl {

// One credits line: a name, then its maker and licence.
struct CreditsRow {
  std::string name;
  std::string description;
};

// The models and libraries the application is built with.
const std::vector<CreditsRow>& creditsRows();

// The About panel of "ui/main/AboutPanel.qml", hidden until shown: name, version (without a build
// number), credits, and `updatesNote`, where updates come from. Null, with a log line, when the
// panel does not load. The views' types must be registered first.
std::unique_ptr<QQuickWindow> makeAboutPanel(QQmlEngine& engine, const std::string& updatesNote);

}  // namespace sayl
