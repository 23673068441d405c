// Start-up of the runtime at library initialisation.
#pragma once

// job_name from default_job, last_file_input "pelk.input", epsilon from PELKEPSILON, host_name this
// host's official name (or "localhost"). Acts again on every call (in the same buffers).
void init_admin(void);
