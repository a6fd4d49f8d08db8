<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>Systray</name>
    <message>
        <source>Start</source>
        <translation>Démarrer</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>About Qt</source>
        <translation>À propos de Qt</translation>
    </message>
    <message>
        <source>About Vek</source>
        <translation>À propos de Vek</translation>
    </message>
    <message>
        <source>About VEK</source>
        <translation>À propos de VEK</translation>
    </message>
    <message>
        <source>Allows users to control machine by thinking.</source>
        <translation>Permet de commander l&apos;ordinateur par la pensée.</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Enable EyeTracking</source>
        <translation>Activer le suivi du regard</translation>
    </message>
    <message>
        <source>Disable EyeTracking</source>
        <translation>Désactiver le suivi du regard</translation>
    </message>
    <message>
        <source>Information Message</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Click on Start to launch the Default Navigator</source>
        <translation>Cliquez sur Démarrer pour lancer le navigateur par défaut</translation>
    </message>
</context>
</TS>
