# The application's small services: appearance and updates.
sayl_module(sayl_app_services
  SOURCES appearance_manager.cpp package_managed_updater.cpp updater_manager.cpp
  DEPS platform_desktop platform_log platform_store Qt6::Core)

sayl_test(sayl_app_services_test
  SOURCES appearance_manager_test.cpp updater_manager_test.cpp
  DEPS sayl_app_services platform_testing Qt6::Test
  MAIN qt)
