# The installed README is the sysop's: the lines from `<!-- checkout -->` to `<!-- /checkout -->`
# (building from the sources, scripts/, the developers' document) are left out.
/^ *<!-- checkout -->$/,/^ *<!-- \/checkout -->$/d
