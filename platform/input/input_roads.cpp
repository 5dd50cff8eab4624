#include "platform/input/input_roads.h"

#include <algorithm>

#include "platform/input/input_road_table.h"

namespace platform::input {
namespace {

// "<name> (<state>), ..." over the roads in order: why the taken one was, why those before it
// were not, and that those after it were not needed.
template <typename Entry, typename Usable>
std::string preferenceOrder(std::span<const Entry> entries, const Entry* taken, bool waylandSession,
                            const InputAccess& access, Usable usable) {
  std::string order;
  bool takenSeen = false;
  for (const Entry& entry : entries) {
    std::string state;
    if (takenSeen) {
      state = "not needed";
    } else if (taken != nullptr && entry.road == taken->road) {
      state = waylandSession ? entry.whyInWaylandSession : entry.why;
      takenSeen = true;
    } else if (entry.reachable(access) && !usable(entry)) {
      state = "could not be made";
    } else {
      state = entry.whyNot;
    }
    order += std::string(order.empty() ? "" : ", ") + entry.name + " (" + state + ")";
  }
  return order;
}

template <typename Entry, typename Usable>
const Entry* firstUsable(std::span<const Entry> entries, Usable usable) {
  const auto found = std::find_if(entries.begin(), entries.end(), usable);
  return found == entries.end() ? nullptr : &*found;
}

}  // namespace

InputRoads chooseInputRoads(const DesktopSession& session, const InputAccess& access) {
  InputRoads roads;
  roads.waylandSession = session.isWayland();
  const ListenRoadEntry* listen =
      firstUsable(listenRoads(roads.waylandSession),
                  [&](const ListenRoadEntry& entry) { return entry.reachable(access); });
  roads.listen = listen ? listen->road : ListenRoad::inputDevices;
  const TypeRoadEntry* type =
      firstUsable(typeRoads(roads.waylandSession),
                  [&](const TypeRoadEntry& entry) { return usable(entry, access); });
  roads.type = type ? type->road : TypeRoad::uinput;
  roads.fnFromInputDevices =
      !roads.waylandSession && roads.listen == ListenRoad::xinput2 && access.inputDevicesReadable;
  return roads;
}

std::string describeListenRoad(const InputRoads& roads, const InputAccess& access) {
  const ListenRoadEntry& entry = listenRoadEntry(roads.listen);
  const ListenRoadEntry* taken = entry.reachable(access) ? &entry : nullptr;
  std::string line;
  if (taken == nullptr) {
    line = "The hotkey cannot be read";
  } else {
    line = std::string("The hotkey is read from ") + entry.name;
    if (roads.listensInX11WindowsOnly()) {
      line += ", so it works only while a window of an X11 application has the focus";
    } else if (roads.fnFromInputDevices) {
      line += ", and the fn key from the keyboard devices in /dev/input";
    } else if (roads.listen == ListenRoad::xinput2) {
      line += ", which keeps the fn key from applications";
    }
  }
  return line + "; in order of preference: " +
         preferenceOrder(listenRoads(roads.waylandSession), taken, roads.waylandSession, access,
                         [](const ListenRoadEntry&) { return true; });
}

std::string describeTypeRoad(const InputRoads& roads, const InputAccess& access) {
  const TypeRoadEntry& entry = typeRoadEntry(roads.type);
  const TypeRoadEntry* taken = usable(entry, access) ? &entry : nullptr;
  const std::string line = taken != nullptr ? std::string("Keys are sent through ") + entry.name
                                            : std::string("Keys cannot be sent");
  return line + "; in order of preference: " +
         preferenceOrder(typeRoads(roads.waylandSession), taken, roads.waylandSession, access,
                         [&](const TypeRoadEntry& candidate) { return usable(candidate, access); });
}

}  // namespace platform::input
