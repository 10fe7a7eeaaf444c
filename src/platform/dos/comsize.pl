#!/usr/bin/perl
# Prints the parts of a linked .COM: code, read-only data, data, bss and
# stack, from the layout symbols of link.ld.
# usage: comsize.pl ELF COM
use strict;
use warnings;

my ($elf, $com) = @ARGV;
die "usage: $0 ELF COM\n" unless defined $com;
my %at;
open my $nm, '-|', 'nm', $elf or die "comsize: nm: $!\n";
while (<$nm>) { $at{$2} = hex $1 if /^([0-9a-fA-F]+) \S (__\w+)$/; }
close $nm;
for my $symbol (qw(__text_end __rodata_end __image_end __bss_start __bss_end __stack_bottom __stack_top)) {
  die "comsize: $symbol missing in $elf\n" unless defined $at{$symbol};
}
my $name = $com =~ s{.*/}{}r;
printf "%s: %d bytes on disk; code %d, read-only data %d, data %d, bss %d, stack %d; top %04Xh of FFF0h\n",
  $name, -s $com, $at{__text_end} - 0x100, $at{__rodata_end} - $at{__text_end},
  $at{__image_end} - $at{__rodata_end}, $at{__bss_end} - $at{__bss_start},
  $at{__stack_top} - $at{__stack_bottom}, $at{__stack_top};
