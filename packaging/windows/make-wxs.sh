#!/usr/bin/env bash
# Writes the WiX source of the Windows installer for the files in <folder>,
# named relative to it (wixl runs there)
# (the program, the demo generator, the DLLs and plugins they load, the
# settings file, the connection example and the icon).
#
#   packaging/windows/make-wxs.sh <folder> <version> > zurivedur2.wxs
#
# Per-machine, into Program Files\Zurivedur2. The settings file and the
# connection example are the administrator's once installed: an upgrade or a
# repair never overwrites them. Files the installer did not put there (the
# administrator's Tavik.con) stay when it is removed.
set -euo pipefail
folder=$1
version=$2
# Fixed for the life of the product: it is how a new version finds the old one.
upgrade_code=6C0F3E59-8A47-4D2B-9C61-2E5B7A1D4F08

id() { printf '%s' "$1" | sha1sum | cut -c1-32 | tr a-f A-F; }

component() {  # <relative path> [component id]
  local rel=$1 cid=${2:-c$(id "$1")}
  printf '        <Component Id="%s" Guid="*" Win64="yes">\n' "$cid"
  printf '          <File Id="f%s" Source="%s" KeyPath="yes"/>\n' "$(id "$rel")" "$rel"
  printf '        </Component>\n'
}

cat <<XML
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Zurivedur2" Language="1053" Codepage="1252" Version="$version"
           Manufacturer="Zurivedur2" UpgradeCode="$upgrade_code">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
             Description="Zurivedur2 produktionsplan $version" Comments="Zurivedur2 $version"/>
    <Media Id="1" Cabinet="zurivedur2.cab" EmbedCab="yes"/>
    <MajorUpgrade DowngradeErrorMessage="En nyare version av Zurivedur2 är redan installerad."/>
    <Icon Id="zurivedur2.ico" SourceFile="zurivedur2.ico"/>
    <Property Id="ARPPRODUCTICON" Value="zurivedur2.ico"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="Zurivedur2">
XML
for f in "$folder"/*; do
  rel=$(basename "$f")
  [ -d "$f" ] && continue
  case "$rel" in
    zurivedur2.ico) ;;
    # wixl knows neither NeverOverwrite nor Permanent: the build sets them
    # on these two by their ids.
    Zurivedur2.ini) component "$rel" cSettings ;;
    Tavik.con.example) component "$rel" cConnectionExample ;;
    *) component "$rel" ;;
  esac
done
for d in "$folder"/*/; do
  sub=$(basename "$d")
  printf '          <Directory Id="d%s" Name="%s">\n' "$(id "$sub")" "$sub"
  for f in "$d"*; do component "$sub/$(basename "$f")"; done | sed 's/^/  /'
  printf '          </Directory>\n'
done
cat <<XML
        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder">
        <Component Id="StartMenu" Guid="*" Win64="yes">
          <Shortcut Id="StartMenuShortcut" Name="Zurivedur2" Description="Produktionsplan"
                    Target="[INSTALLDIR]zurivedur2.exe" WorkingDirectory="INSTALLDIR" Icon="zurivedur2.ico"/>
          <RegistryValue Root="HKLM" Key="Software\\Zurivedur2" Name="StartMenu" Type="integer" Value="1" KeyPath="yes"/>
        </Component>
      </Directory>
    </Directory>
    <Feature Id="Complete" Level="1">
XML
{
  for f in "$folder"/*; do
    [ -d "$f" ] || [ "$(basename "$f")" = zurivedur2.ico ] || echo "$(basename "$f")"
  done
  for d in "$folder"/*/; do for f in "$d"*; do echo "$(basename "$d")/$(basename "$f")"; done; done
} | while read -r rel; do
  case "$rel" in
    Zurivedur2.ini) echo '      <ComponentRef Id="cSettings"/>' ;;
    Tavik.con.example) echo '      <ComponentRef Id="cConnectionExample"/>' ;;
    *) printf '      <ComponentRef Id="c%s"/>\n' "$(id "$rel")" ;;
  esac
done
cat <<XML
      <ComponentRef Id="StartMenu"/>
    </Feature>
  </Product>
</Wix>
XML
