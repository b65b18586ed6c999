#pragma once
// A counter of the writes that change mailbox files, so that a test can end
// the process just before the n-th one and check that no mail was lost. In a
// program nothing is armed and a call costs one branch.
namespace viv::store {

// Called before every write, fsync, rename and delete of mailbox files, of
// the downloaded mails they are imported from and of the import's note.
void faultPoint();

// Arms the counter: the n-th faultPoint() from now ends the process at once
// with _exit(exitCode). n <= 0 disarms it.
void armFaultPoint(long n, int exitCode);

}  // namespace viv::store
