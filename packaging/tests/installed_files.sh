# installed_files SOURCE_DIR: the files an install puts under its prefix (/usr), one a line,
# sorted: both programs, both manual pages, and the documents with every file of sample/.
installed_files() {
  local src=$1 f
  {
    printf '%s\n' usr/bin/doorrpt usr/bin/doscmd \
      usr/share/man/man1/doorrpt.1.gz usr/share/man/man1/doscmd.1.gz \
      usr/share/doc/doorrpt/README.md usr/share/doc/doorrpt/copyright \
      usr/share/doc/doorrpt/changelog.gz usr/share/doc/doorrpt/doc/bltg.png \
      usr/share/doc/doorrpt/doc/doors.png usr/share/doc/doorrpt/doc/doors-phone.png
    for f in "$src"/sample/*; do echo "usr/share/doc/doorrpt/sample/${f##*/}"; done
  } | LC_ALL=C sort
}

# fail MESSAGE...: says what is wrong and stops the test.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
