// Puts the setup's global record back to the state SETUP.EXE has after start-up: defaults,
// the running module as instance and resource module, and the Windows version filled in.
#pragma once

void ResetSetupStateForTest();
