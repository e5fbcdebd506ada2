#pragma once
// Registers the records of the consent, account and sign-in calls that cross the IPC
// connection by copy with the coder registry; called by registerSharedRecordClasses().

void registerWebRecordClasses();
