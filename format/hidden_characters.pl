#!/usr/bin/perl
# Writes the table of characters that the text output escapes, as sorted,
# merged C++ initializers {first, last}, from Unicode's character database
# as Perl's Unicode::UCD carries it (Debian: perl-modules, which perl
# brings):
#
#   Default_Ignorable_Code_Point, Bidi_Control, and the general categories
#   Zs, Zl and Zp but U+0020;
#
# and the few that look like nothing or hide text without a property of
# their own, named below.
#
#   perl hidden_characters.pl OUTPUT
use strict;
use warnings;
use Unicode::UCD ();

die "usage: hidden_characters.pl OUTPUT\n" unless @ARGV == 1;
my $output = $ARGV[0];

my %shown = (0x0020 => 'SPACE, the one space that reads as what it is');
my %extra = (
    0x2800 => 'BRAILLE PATTERN BLANK, blank in every font',
    0xFFF9 => 'INTERLINEAR ANNOTATION ANCHOR',
    0xFFFA => 'INTERLINEAR ANNOTATION SEPARATOR',
    0xFFFB => 'INTERLINEAR ANNOTATION TERMINATOR',
);

sub hidden {
    my ($point) = @_;
    return 0 if exists $shown{$point};
    return 1 if exists $extra{$point};
    my $c = chr $point;
    return $c =~ /[\p{Default_Ignorable_Code_Point}\p{Bidi_Control}\p{Zs}\p{Zl}\p{Zp}]/ ? 1 : 0;
}

my @ranges;
for my $point (0 .. 0x10FFFF) {
    next if $point >= 0xD800 && $point <= 0xDFFF; # no character is a surrogate
    next unless hidden($point);
    if (@ranges && $ranges[-1][1] + 1 == $point) {
        $ranges[-1][1] = $point;
    } else {
        push @ranges, [$point, $point];
    }
}
die "hidden_characters.pl: Perl knows no such characters\n" unless @ranges > 10;

open my $out, '>', $output or die "hidden_characters.pl: $output: $!\n";
printf $out "// Made by hidden_characters.pl from Unicode %s: do not edit.\n",
    Unicode::UCD::UnicodeVersion();
printf $out "{0x%04X, 0x%04X},\n", @$_ for @ranges;
close $out or die "hidden_characters.pl: $output: $!\n";
