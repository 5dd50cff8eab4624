#!/usr/bin/perl
# Cardinal and ordinal English words of a sample of 0 .. 10^6 from Lingua::EN::Inflect (Debian's
# liblingua-en-inflect-perl), without "and", for the voice-cloning engine's normalizer tests.
#
# usage: luxtts_number_words_reference.pl > number_words.tsv
# Each line: the number, a tab, NUMWORDS, a tab, ORD of NUMWORDS. Every number below 220, then
# 600 numbers drawn with a fixed seed, then 10^6. The tests read the stored output.
use strict;
use warnings;
use Lingua::EN::Inflect qw(NUMWORDS ORD);

srand(38);
my @numbers = (0 .. 219);
push @numbers, int(rand(1000000)) for 1 .. 600;
push @numbers, 1000000;
for my $n (@numbers) {
  my $words = NUMWORDS($n, and => '');
  print "$n\t$words\t", ORD($words), "\n";
}
