//# allFunctionsCalledOnLoad
// The line above must open the runtime's script (it is put first with --extern-pre-js): the
// browser then compiles every function of the script while it arrives, off the main thread,
// instead of each on its first call; nearly all of them run before the title shows.
