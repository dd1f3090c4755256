// The profile editor and the insulin logbook editor on the screen host's
// test fixture: loading and storing the record, the Tab ring, the leave
// protocol's answers, the saves and their change codes (the main view's
// write service answered by the fixture), and snapshots in English and
// German.
