#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

class QColor;
class QDialog;
class QWidget;

namespace sayl {

// One credits line: a name, then its maker and licence.
struct CreditsRow {
  std::string name;
  std::string description;
};

// The models and libraries the application is built with.
const std::vector<CreditsRow>& creditsRows();

// The credits as rich text: a header, then one row per credit with every description starting in
// one column 96 points from the left edge; descriptions in the `secondary` colour.
QString creditsText(const QColor& secondary);

// The About panel: name, version (without a build number), credits, and where updates come from.
std::unique_ptr<QDialog> makeAboutPanel(QWidget* parent = nullptr);

}  // namespace sayl
