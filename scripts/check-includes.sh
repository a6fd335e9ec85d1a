#!/usr/bin/env bash
# Keeps the layering true: each folder includes only the folders below it (README, Layout).
# One grep per rule; prints every include that crosses a rule and fails if there is one.
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
# rule <description> <folder> <extended regex of forbidden include lines>
rule() {
  local description=$1 folder=$2 pattern=$3 hits
  hits=$(grep -rnE --include='*.h' --include='*.cpp' --include='*.in' "$pattern" "$folder" 2>/dev/null)
  if [ -n "$hits" ]; then
    printf 'Include rule broken: %s\n%s\n' "$description" "$hits" >&2
    status=1
  fi
}

os_headers='<(windows|winsock2|ws2tcpip|shellapi|unistd|fcntl|spawn|poll|signal|dirent|pwd|netdb)\.h>|<sys/|<arpa/|<netinet/'

rule "common includes only the standard library" common \
  "#include (\"(platform|crypto|json|http|programmer|update7150|tools|tests)/|<(boost|openssl|curl)/|$os_headers)"
rule "platform includes only common" platform \
  "#include \"(crypto|json|http|programmer|update7150|tools|tests)/"
rule "crypto includes only common" crypto \
  "#include (\"(platform|json|http|programmer|update7150|tools|tests)/|$os_headers)"
rule "json includes only common" json \
  "#include (\"(platform|crypto|http|programmer|update7150|tools|tests)/|$os_headers)"
rule "http includes only common and platform" http \
  "#include (\"(crypto|json|programmer|update7150|tools|tests)/|$os_headers)"
rule "programmer includes only common and platform" programmer \
  "#include (\"(crypto|json|http|update7150|tools|tests)/|$os_headers)"
rule "update7150 reaches the OS only through platform" update7150 "#include ($os_headers)"
rule "tools/programmer includes only platform" tools/programmer \
  "#include (\"(common|crypto|json|http|programmer|update7150|tests)/|$os_headers)"
rule "tools/service includes only common, crypto and json" tools/service \
  "#include (\"(platform|http|programmer|update7150|tests)/|$os_headers)"
rule "nothing outside update7150 includes update7150" "common platform crypto json http programmer tools fuzz" \
  '#include "update7150/'
exit $status
