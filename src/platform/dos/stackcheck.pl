#!/usr/bin/perl
# The deepest stack a DOS program can reach, from the call graphs that g++
# writes with -fcallgraph-info=su, with the walk's recursion counted for as
# many levels as the walk may enter. Fails when that, plus a reserve for
# interrupts and hand-written code, exceeds the stack the program sets.
#
# usage: stackcheck.pl ENTRY RECURSIVE LEVELS BUDGET RESERVE DIR...
#   ENTRY      function the start-up code calls (a C name, e.g. dosMain)
#   RECURSIVE  pattern naming the function allowed to call itself ("-": none)
#   LEVELS     frames of it that can be on the stack at once
#   BUDGET     bytes of stack the program has
#   RESERVE    bytes kept for interrupts and inline assembly
#   DIR        directories searched for *.ci files
use strict;
use warnings;
use File::Find;

my ($entry, $recursive, $levels, $budget, $reserve, @dirs) = @ARGV;
die "usage: $0 ENTRY RECURSIVE LEVELS BUDGET RESERVE DIR...\n" unless @dirs;

my (%size, %label, %callees, %dynamic);
my @files;
find(sub { push @files, $File::Find::name if /\.ci$/ }, @dirs);
die "stackcheck: no call graphs found\n" unless @files;

for my $file (@files) {
  open my $in, '<', $file or die "stackcheck: $file: $!\n";
  while (my $line = <$in>) {
    if ($line =~ /^node: \{ title: "([^"]+)" label: "([^"]*)"/) {
      my ($title, $text) = ($1, $2);
      next unless $text =~ /\\n(\d+) bytes \(([^)]*)\)/;
      my ($bytes, $kind) = ($1, $2);
      my $name = (split /\\n/, $text)[0];
      $size{$title} = $bytes if !defined $size{$title} || $bytes > $size{$title};
      $label{$title} = $name;
      $dynamic{$title} = 1 if $kind =~ /dynamic/ && $kind !~ /bounded/;
    } elsif ($line =~ /^edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"/) {
      $callees{$1}{$2} = 1;
    }
  }
  close $in;
}

sub nameOf { my $t = shift; return $label{$t} // $t; }
# A function that calls itself, whose name matches RECURSIVE (a pattern).
sub isRecursive {
  my $t = shift;
  return $recursive ne '-' && $callees{$t}{$t} && nameOf($t) =~ /(?:^|[\s:])(?:$recursive)\(/;
}

my ($start) = grep { $_ eq $entry || nameOf($_) =~ /^(?:\S+ )?\Q$entry\E\(/ } keys %size;
die "stackcheck: entry $entry not found\n" unless defined $start;

my (%memo, %onPath, @problems);

# Deepest stack below and including `t` when `depth` frames of the
# recursive function are already on the stack above it.
sub deepest {
  my ($t, $depth) = @_;
  if (isRecursive($t)) {
    return 0 if $depth >= $levels;   # the walk's own check stops it first
    ++$depth;
  }
  my $key = "$t|$depth";
  return $memo{$key} if exists $memo{$key};
  if ($onPath{$t} && !isRecursive($t)) {
    push @problems, "unbounded recursion through " . nameOf($t);
    return 0;
  }
  $t = $1 . "C2E" . $2 if !defined $size{$t} && $t =~ /^(.*)C1E(.*)$/ && defined $size{"$1C2E$2"};
  $t = $1 . "D2E" . $2 if !defined $size{$t} && $t =~ /^(.*)D1E(.*)$/ && defined $size{"$1D2E$2"};
  if (!defined $size{$t}) {
    push @problems, "no stack figure for " . nameOf($t);
    return 0;
  }
  push @problems, "unbounded stack in " . nameOf($t) if $dynamic{$t};
  local $onPath{$t} = 1;
  my $below = 0;
  for my $callee (keys %{ $callees{$t} || {} }) {
    my $d = deepest($callee, $depth);
    $below = $d if $d > $below;
  }
  return $memo{$key} = $size{$t} + $below;
}

my $need = deepest($start, 0);
my %seen;
@problems = grep { !$seen{$_}++ } @problems;
if (@problems) {
  print STDERR "stackcheck: $_\n" for @problems;
  exit 1;
}

my $perLevel = 0;
my $levelName = "walk";
if ($recursive ne '-') {
  my ($walk) = grep { isRecursive($_) } keys %size;
  if (defined $walk && $levels >= 2) {
    $perLevel = deepest($walk, 0) - deepest($walk, 1);
    $levelName = nameOf($walk) =~ s/\(.*//r =~ s/^.*[\s:]//r;
  }
}
my $total = $need + $reserve;
printf "stack: %d bytes deepest (%d per %s level, %d levels) + %d reserve = %d of %d\n",
  $need, $perLevel, $levelName, $levels, $reserve, $total, $budget;
if ($total > $budget) {
  print STDERR "stackcheck: the deepest stack needs $total bytes, the program has $budget\n";
  exit 1;
}
exit 0;
