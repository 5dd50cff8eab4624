// The application behind WaylandClipboardOwner: a Wayland client that takes the seat's clipboard
// through the compositor's data control, and reports "ready" on the descriptor named by its first
// argument once the compositor has it. Its second argument is the text it holds; every further
// argument is a type it offers, in order, answered with that text, or, written "silent:TYPE",
// offered and never answered (the reader's end is kept open and nothing is written to it), as a
// compositor offers an X11 owner's TARGETS and TIMESTAMP. It ends when another client takes the
// clipboard.
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <string>
#include <vector>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

struct Owner {
  wl_seat* seat = nullptr;
  zwlr_data_control_manager_v1* manager = nullptr;
  std::string text;
  std::vector<std::string> silent;
  std::vector<int> unanswered;
  bool cancelled = false;
};

Owner& ownerOf(void* data) { return *static_cast<Owner*>(data); }

const wl_registry_listener registryListener{
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t) {
          Owner& owner = ownerOf(data);
          if (owner.seat == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
            owner.seat =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
          } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
            owner.manager = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
          }
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

const zwlr_data_control_source_v1_listener sourceListener{
    .send =
        [](void* data, zwlr_data_control_source_v1*, const char* type, std::int32_t fd) {
          Owner& owner = ownerOf(data);
          for (const std::string& silent : owner.silent) {
            if (silent == type) {
              owner.unanswered.push_back(fd);
              return;
            }
          }
          std::size_t written = 0;
          while (written < owner.text.size()) {
            const ssize_t count =
                write(fd, owner.text.data() + written, owner.text.size() - written);
            if (count <= 0) break;
            written += static_cast<std::size_t>(count);
          }
          close(fd);
        },
    .cancelled = [](void* data, zwlr_data_control_source_v1*) { ownerOf(data).cancelled = true; },
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const int reportFd = std::stoi(argv[1]);
  Owner owner;
  owner.text = argv[2];
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return 1;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, &owner);
  wl_display_roundtrip(display);
  if (owner.seat == nullptr || owner.manager == nullptr) return 1;
  zwlr_data_control_source_v1* source =
      zwlr_data_control_manager_v1_create_data_source(owner.manager);
  zwlr_data_control_source_v1_add_listener(source, &sourceListener, &owner);
  for (int index = 3; index < argc; ++index) {
    std::string type = argv[index];
    if (type.rfind("silent:", 0) == 0) {
      type = type.substr(7);
      owner.silent.push_back(type);
    }
    zwlr_data_control_source_v1_offer(source, type.c_str());
  }
  zwlr_data_control_device_v1* device =
      zwlr_data_control_manager_v1_get_data_device(owner.manager, owner.seat);
  zwlr_data_control_device_v1_set_selection(device, source);
  wl_display_roundtrip(display);
  const char line[] = "ready\n";
  [[maybe_unused]] const auto written = write(reportFd, line, sizeof line - 1);
  while (!owner.cancelled && wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
