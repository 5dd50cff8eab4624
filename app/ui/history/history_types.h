#pragma once

namespace sayl {

// Makes the history views' models known to QML in the module "Sayl.Ui".
void registerHistoryTypes(const char* module);

}  // namespace sayl
