// Stand-in of the communication library's receiver program: the version
// dialog reads its version resource; run, it does nothing.
int wmain() { return 0; }
