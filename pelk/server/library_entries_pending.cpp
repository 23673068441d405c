// Every library entry the engine calls is built: the change of ordering now lives with the other
// multi-modular entries in library_entries.cpp. This object stays empty.
