<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="sv_SE">
<context>
    <name>Connection</name>
    <message>
        <source>Inloggningen avbröts</source>
        <translation>Login cancelled</translation>
    </message>
</context>
<context>
    <name>ConnectionProfile</name>
    <message>
        <source>Inga inoggningsparameter är angivna</source>
        <translation>No login parameters are given</translation>
    </message>
</context>
<context>
    <name>DataSetTableModel</name>
    <message>
        <source>ja</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>nej</source>
        <translation>no</translation>
    </message>
</context>
<context>
    <name>DaySource</name>
    <message>
        <source>saknar tid</source>
        <translation>has no time</translation>
    </message>
    <message>
        <source>tiden &quot;%1&quot; kan inte läsas</source>
        <translation>the time &quot;%1&quot; cannot be read</translation>
    </message>
    <message>
        <source>resursen finns inte i veckan</source>
        <translation>the resource is not in the week</translation>
    </message>
    <message>
        <source>på %1</source>
        <translation>on a %1</translation>
    </message>
    <message>
        <source>slutar före %1</source>
        <translation>ends before %1</translation>
    </message>
    <message>
        <source>börjar efter %1</source>
        <translation>starts after %1</translation>
    </message>
</context>
<context>
    <name>FindBar</name>
    <message>
        <source>Sök order eller beteckning</source>
        <translation>Find order or description</translation>
    </message>
    <message>
        <source>Ctrl+F: sök, Enter eller F3: nästa, Esc: avsluta</source>
        <translation>Ctrl+F: find, Enter or F3: next, Esc: stop</translation>
    </message>
    <message>
        <source>Ingen planering för %1</source>
        <translation>Nothing planned for %1</translation>
    </message>
    <message>
        <source>%1 ligger på en resurs som vecka %2 inte har</source>
        <comment>%1: order or designation, %2: week number</comment>
        <translation>%1 is on a resource that week %2 does not have</translation>
    </message>
    <message>
        <source>%1 av %2</source>
        <comment>the job found, of all found</comment>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>%1 visas inte i vecka %2: %3</source>
        <comment>%1: order or designation, %2: week number, %3: why</comment>
        <translation>%1 is not shown in week %2: %3</translation>
    </message>
    <message>
        <source>%1 visas inte: %2</source>
        <comment>%1: order or designation, %2: why</comment>
        <translation>%1 is not shown: %2</translation>
    </message>
</context>
<context>
    <name>LoadText</name>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>%1, %2: %3 planerat, ingen arbetstid</source>
        <translation>%1, %2: %3 planned, no working hours</translation>
    </message>
    <message>
        <source>%1, %2: %3 planerat av %4 arbetstid (%5 %)</source>
        <translation>%1, %2: %3 planned of %4 working hours (%5 %)</translation>
    </message>
    <message>
        <source>vecka %1: %2 av %3</source>
        <translation>week %1: %2 of %3</translation>
    </message>
</context>
<context>
    <name>LoginDialog</name>
    <message>
        <source>Tavik Login</source>
        <translation>Tavik Login</translation>
    </message>
    <message>
        <source>Användarenamn</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>Lösenord</source>
        <translation>Password</translation>
    </message>
</context>
<context>
    <name>NotShownDialog</name>
    <message>
        <source>Jobb som inte visas, %1</source>
        <translation>Jobs not shown, %1</translation>
    </message>
    <message>
        <source>Jobben i veckan som tavlan inte kan visa. Dubbelklicka eller tryck Enter på ett jobb för att se orderns rader.</source>
        <translation>The week&apos;s jobs the board cannot show. Double-click a job or press Enter on it to see the order&apos;s rows.</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>Beteckning</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Slut</source>
        <translation>End</translation>
    </message>
    <message>
        <source>Resurs</source>
        <translation>Resource</translation>
    </message>
    <message>
        <source>Varför</source>
        <translation>Why</translation>
    </message>
</context>
<context>
    <name>PlanPrinter</name>
    <message>
        <source>Vecka %1    %2 – %3</source>
        <comment>week number, its first and last date</comment>
        <translation>Week %1    %2 – %3</translation>
    </message>
    <message>
        <source>Utskriven %1</source>
        <comment>date and time of printing</comment>
        <translation>Printed %1</translation>
    </message>
    <message>
        <source>Sida %1 av %2</source>
        <translation>Page %1 of %2</translation>
    </message>
    <message>
        <source>PDF-filen kunde inte påbörjas</source>
        <translation>The PDF file could not be started</translation>
    </message>
    <message>
        <source>Produktionsplan.pdf</source>
        <translation>Production plan.pdf</translation>
    </message>
    <message>
        <source>Produktionsplan vecka %1.pdf</source>
        <translation>Production plan week %1.pdf</translation>
    </message>
    <message>
        <source>Produktionsplan vecka %1–%2.pdf</source>
        <translation>Production plan weeks %1–%2.pdf</translation>
    </message>
</context>
<context>
    <name>PlannerAccessibility</name>
    <message>
        <source>ändrad av någon annan</source>
        <translation>changed by someone else</translation>
    </message>
</context>
<context>
    <name>PlannerAccessible</name>
    <message>
        <source>Jobb</source>
        <translation>Jobs</translation>
    </message>
    <message numerus="yes">
        <source>%n jobb</source>
        <comment>how many jobs a board lists</comment>
        <translation>
            <numerusform>%n job</numerusform>
            <numerusform>%n jobs</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>QPrintPreviewDialog</name>
    <message>
        <source>Print</source>
        <translation>Print</translation>
    </message>
</context>
<context>
    <name>TfrmPlaneringOrderradInfo</name>
    <message>
        <source>Orderinformation</source>
        <translation>Order information</translation>
    </message>
    <message>
        <source>Tavik-nr:</source>
        <comment>the order&apos;s number in the order system Tavik</comment>
        <translation>Tavik no.:</translation>
    </message>
    <message>
        <source>visa även avrapporterade</source>
        <comment>also the order rows reported as done</comment>
        <translation>also show reported</translation>
    </message>
    <message>
        <source>Pos</source>
        <comment>position number of the order row</comment>
        <translation>Pos</translation>
    </message>
    <message>
        <source>Artikelnummer</source>
        <translation>Part number</translation>
    </message>
    <message>
        <source>Beteckning</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Antal</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>BR finns</source>
        <comment>a bending drawing (bockritning) exists; a narrow column</comment>
        <translation>Drawing</translation>
    </message>
    <message>
        <source>Avrapporterad</source>
        <comment>first name of who reported the row as done</comment>
        <translation>Reported by</translation>
    </message>
</context>
<context>
    <name>TfrmPlanner</name>
    <message>
        <source>Produktionsplan</source>
        <translation>Production plan</translation>
    </message>
    <message>
        <source>Visa även avslutade</source>
        <translation>Also show finished</translation>
    </message>
    <message>
        <source>Ångra</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Gör om</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>&amp;Refresh</translation>
    </message>
    <message>
        <source>&gt; Nuvarande vecka &lt;</source>
        <translation>&gt; Current week &lt;</translation>
    </message>
    <message>
        <source>&lt; V</source>
        <comment>one week back</comment>
        <translation>&lt; W</translation>
    </message>
    <message>
        <source>V  &gt;</source>
        <comment>one week on</comment>
        <translation>W  &gt;</translation>
    </message>
    <message>
        <source>Läser…</source>
        <comment>a refresh under way</comment>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>Visa ordern</source>
        <translation>Show order</translation>
    </message>
    <message>
        <source>Vecka %1</source>
        <translation>Week %1</translation>
    </message>
    <message>
        <source>Jobbet är upptaget av någon annan just nu.
Ingenting sparades. Tavlan läses nu in på nytt.</source>
        <translation>The job is locked by someone else right now.
Nothing was saved. The board is being reloaded.</translation>
    </message>
    <message>
        <source>Jobbet har tagits bort av någon annan.
Ingenting sparades. Tavlan läses nu in på nytt.</source>
        <translation>The job has been deleted by someone else.
Nothing was saved. The board is being reloaded.</translation>
    </message>
    <message>
        <source>Jobbet har ändrats av någon annan sedan tavlan lästes in.
Ingenting sparades. Tavlan läses nu in på nytt.</source>
        <translation>The job has been changed by someone else since the board was loaded.
Nothing was saved. The board is being reloaded.</translation>
    </message>
    <message>
        <source>Ångra: %1</source>
        <translation>Undo: %1</translation>
    </message>
    <message>
        <source>Inget att ångra</source>
        <translation>Nothing to undo</translation>
    </message>
    <message>
        <source>Gör om: %1</source>
        <translation>Redo: %1</translation>
    </message>
    <message>
        <source>Inget att göra om</source>
        <translation>Nothing to redo</translation>
    </message>
    <message>
        <source>Förhandsgranskning</source>
        <translation>Print preview</translation>
    </message>
    <message>
        <source>Spara som PDF</source>
        <translation>Save as PDF</translation>
    </message>
    <message>
        <source>PDF-filen kunde inte sparas:
%1

%2

Ingenting har sparats.</source>
        <translation>The PDF file could not be saved:
%1

%2

Nothing has been saved.</translation>
    </message>
    <message>
        <source>Antal veckor</source>
        <translation>Number of weeks</translation>
    </message>
    <message>
        <source>Föregående vecka</source>
        <translation>Previous week</translation>
    </message>
    <message>
        <source>Nästa vecka</source>
        <translation>Next week</translation>
    </message>
    <message>
        <source>Nuvarande vecka</source>
        <translation>Current week</translation>
    </message>
    <message>
        <source>%1 av %2 rader rapporterade</source>
        <translation>%1 of %2 rows reported</translation>
    </message>
    <message>
        <source>Skriv ut…</source>
        <translation>Print…</translation>
    </message>
    <message>
        <source>%1 jobb visas inte</source>
        <translation>%1 jobs not shown</translation>
    </message>
    <message>
        <source>Jobb i vecka %1 som tavlan inte kan visa. Klicka eller tryck Enter för listan.</source>
        <translation>Jobs of week %1 the board cannot show. Click or press Enter for the list.</translation>
    </message>
    <message>
        <source>vecka %1</source>
        <translation>week %1</translation>
    </message>
</context>
</TS>
