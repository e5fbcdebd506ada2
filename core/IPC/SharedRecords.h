#pragma once
// Registers every shared record class with the coder registry, so untyped objects (user-info
// values, update-group entries) can hold them. Each program calls it once at start-up, before
// the IPC connection opens; later calls do nothing.

void registerSharedRecordClasses();
