// A module without get_ui_module.
extern "C" int something_else(void) { return 1; }
