#include "app/ui/history/history_types.h"

#include <QtQml>

#include "app/ui/history/history_view_model.h"
#include "app/ui/history/transcription_detail_model.h"

namespace sayl {

void registerHistoryTypes(const char* module) {
  qmlRegisterType<HistoryViewModel>(module, 1, 0, "HistoryViewModel");
  qmlRegisterUncreatableType<TranscriptionDetailModel>(module, 1, 0, "TranscriptionDetailModel",
                                                       QStringLiteral("Given by the history list"));
}

}  // namespace sayl
