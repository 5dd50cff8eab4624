#include "app/ui/visualizer/live_meter_channel.h"

namespace sayl {

LiveMeterChannel::LiveMeterChannel(QObject* parent) : QObject(parent) {}

}  // namespace sayl
