# SPDX-License-Identifier: MIT
# zsh_complete.zsh FPATH_DIR LINE: the candidates zsh's completion system
# offers at the end of LINE, one a line. An interactive zsh on a pseudo
# terminal is given LINE and a tab; compadd, wrapped, prints each match.
zmodload zsh/zpty || exit 1
zpty z zsh -f -i
zpty -w z 'PS1="" PROMPT="" RPROMPT=""; unsetopt beep'
zpty -w z "fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
# The markers are written split, so that the echo of these lines holds none.
zpty -w z 'compadd() { local -a hits; builtin compadd -A hits "$@"; local h; for h in $hits; do print -r -- "<""hit>$h"; done; builtin compadd "$@"; }'
zpty -w z 'finish() { print -r -- "<""done>"; }; comppostfuncs=(finish); bindkey "^I" complete-word'
zpty -n -w z "$2"$'\t'
out=
zpty -r z out '*<done>*' || exit 1
zpty -d z
print -r -- "$out" | tr -d '\r' | sed -n 's/^.*<hit>//p' | sort -u
